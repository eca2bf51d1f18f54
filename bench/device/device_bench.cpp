// Prints the time per request of GET /api/layout and GET /api/icons/batch against the phone
// simulator's large layout, the server's CPU time per layout read and its peak resident memory,
// and the time that reading, converting and serialising the same icon state takes alone.
//
// Each server runs in a child process of its own, so its CPU time and peak memory are its own and
// not the simulator's. Each layout read opens the whole device chain (usbmuxd, lockdown with its
// TLS session, SpringBoard with its own), so a second server, whose phone has an empty home
// screen, shows what the chain and HTTP cost by themselves; the difference is our own code.
// Every round measures each figure once, in an order that rotates from round to round, so noise
// from the rest of the machine falls on all of them alike; min and median over the rounds are
// printed. Usage: device_bench [rounds] [requests per round]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "gridlark/api/bundle_ids.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/server/routes.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "plist/base64.hpp"
#include "plist/plist.hpp"
#include "gridlark/plist_json.hpp"
#include "simulator/phone_simulator.hpp"
#include "summary.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

const std::string token(64, 'b');

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "device_bench: %s\n", what.c_str());
    std::exit(1);
}

// The server process: binds a free port, reports it through `port_pipe`, serves until killed.
[[noreturn]] void run_server(const std::filesystem::path& data_dir, const std::filesystem::path& socket, int port_pipe) {
    asio::io_context io;
    auto app = std::make_shared<gridlark::AppState>(data_dir, socket);
    auto acceptor = gridlark::bind_loopback(io.get_executor(), 0);
    if (!acceptor) fail(acceptor.error().message);
    const unsigned short port = acceptor->local_endpoint().port();
    auto router = std::make_shared<const gridlark::Router>(
        gridlark::build_router(gridlark::api_routes(app, std::make_shared<gridlark::UpdateState>()), token));
    asio::co_spawn(io, gridlark::serve(std::move(*acceptor), std::move(router)), asio::detached);
    if (::write(port_pipe, &port, sizeof port) != sizeof port) fail("cannot report the port");
    ::close(port_pipe);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < std::max(2u, std::thread::hardware_concurrency()); ++i) threads.emplace_back([&] { io.run(); });
    io.run();
    std::exit(0);
}

class Client {
public:
    explicit Client(unsigned short port) : stream_(io_), authority_("127.0.0.1:" + std::to_string(port)) {
        stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    // One keep-alive request; returns the status and the body's size.
    std::pair<unsigned, std::size_t> get(const std::string& target) {
        http::request<http::empty_body> request{http::verb::get, target, 11};
        request.set(http::field::host, authority_);
        request.set(http::field::authorization, "Bearer " + token);
        http::write(stream_, request);
        http::response_parser<http::string_body> parser;
        parser.body_limit(256 * 1024 * 1024);
        http::read(stream_, buffer_, parser);
        return {parser.get().result_int(), parser.get().body().size()};
    }

private:
    asio::io_context io_;
    beast::tcp_stream stream_;
    std::string authority_;
    beast::flat_buffer buffer_;
};

// Wall and server CPU milliseconds of one contender, one entry per round.
struct Rounds {
    std::vector<double> wall_ms;
    std::vector<double> cpu_ms;
};

long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// CPU time (user + system, all threads) that a process has used so far, to the nanosecond.
class ProcessCpu {
public:
    explicit ProcessCpu(pid_t pid) {
        if (::clock_getcpuclockid(pid, &clock_) != 0) fail("no CPU clock for process " + std::to_string(pid));
    }
    double ms() const {
        timespec now{};
        if (::clock_gettime(clock_, &now) != 0) fail("cannot read a CPU clock");
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

private:
    clockid_t clock_{};
};

// One figure under measurement: `run` does one request (or one in-process pass); `server` is
// the process whose CPU time is charged to it, if any.
struct Contender {
    Contender(const char* name, std::function<void()> run, const ProcessCpu* server = nullptr)
        : name(name), run(std::move(run)), server(server) {}

    const char* name;
    std::function<void()> run;
    const ProcessCpu* server;
    Rounds rounds;

    // `requests` runs, recorded as one round: milliseconds per run, wall and server CPU.
    void measure(int requests) {
        const double cpu_before = server ? server->ms() : 0;
        const auto start = Clock::now();
        for (int i = 0; i < requests; ++i) run();
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        rounds.wall_ms.push_back(wall / requests);
        if (server) rounds.cpu_ms.push_back((server->ms() - cpu_before) / requests);
    }
};

void print_row(const char* what, const std::vector<double>& wall, const std::vector<double>& cpu, double core_ms) {
    const bench::Summary w = bench::summarise(wall);
    std::printf("%-40s %8.2f %8.2f", what, w.min, w.median);
    if (cpu.empty()) std::printf(" %8s %8s", "", "");
    else {
        const bench::Summary c = bench::summarise(cpu);
        std::printf(" %8.2f %8.2f", c.min, c.median);
    }
    if (core_ms > 0) std::printf("   wall %5.2fx core", w.median / core_ms);
    if (core_ms > 0 && !cpu.empty()) std::printf(", CPU %5.2fx core", bench::summarise(cpu).median / core_ms);
    std::printf("\n");
}

// Per round, the first figure less the second: what the large layout adds to the empty one.
std::vector<double> differences(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d.push_back(a[i] - b[i]);
    return d;
}

// A server process with its own data folder and daemon socket; returns its pid and port.
std::pair<pid_t, unsigned short> fork_server(const std::filesystem::path& data_dir, const std::filesystem::path& socket) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) fail("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        ::close(pipe_ends[0]);
        run_server(data_dir, socket, pipe_ends[1]);
    }
    ::close(pipe_ends[1]);
    unsigned short port = 0;
    if (::read(pipe_ends[0], &port, sizeof port) != sizeof port) fail("the server did not start");
    ::close(pipe_ends[0]);
    return {pid, port};
}

void start_simulator(sim::PhoneSimulator& simulator, const std::filesystem::path& socket, plist::Value icon_state,
                     std::map<std::string, plist::Data> icons) {
    if (!simulator.start(socket)) fail("the simulator did not start");
    sim::PhoneSpec phone;
    phone.icon_state = std::move(icon_state);
    phone.icons = std::move(icons);
    if (!simulator.add_phone(std::move(phone))) fail("add_phone");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int requests = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    char pattern[] = "/tmp/gridlark-device-bench-XXXXXX";
    if (!::mkdtemp(pattern)) fail("cannot make a temporary folder");
    const std::filesystem::path dir = pattern;

    // Fork before any thread exists. One server talks to a phone with the large layout, the
    // other to a phone with an empty home screen; each through a simulated daemon of its own.
    const auto [large_server, large_port] = fork_server(dir / "large-data", dir / "large.sock");
    const auto [empty_server, empty_port] = fork_server(dir / "empty-data", dir / "empty.sock");

    const sim::Layout& layout = sim::large_layout();
    sim::PhoneSimulator large_simulator;
    start_simulator(large_simulator, dir / "large.sock", layout.icon_state, layout.icons);
    sim::PhoneSimulator empty_simulator;
    start_simulator(empty_simulator, dir / "empty.sock", plist::Array{}, {});

    Client large(large_port);
    Client empty(empty_port);
    if (large.get("/api/device").first != 200 || empty.get("/api/device").first != 200) fail("device status");
    const auto [status, layout_size_read] = large.get("/api/layout");
    if (status != 200) fail("layout read answered " + std::to_string(status));
    const std::size_t layout_size = layout_size_read;
    if (const auto answer = empty.get("/api/layout").first; answer != 200)
        fail("empty layout read answered " + std::to_string(answer));
    const auto first_start = Clock::now();
    const auto [first_status, first_size] = large.get("/api/icons/batch");
    const double first_batch_ms = std::chrono::duration<double, std::milli>(Clock::now() - first_start).count();
    const auto [batch_status, batch_size_read] = large.get("/api/icons/batch");
    if (first_status != 200 || batch_status != 200 || first_size != batch_size_read) fail("batch");
    const std::size_t batch_size = batch_size_read;

    // The core: what the endpoint does with the icon state besides talking to the phone.
    const std::string binary = plist::write_binary(layout.icon_state);
    const auto core_layout = [&] {
        auto value = plist::read(std::span(reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size()));
        if (!value) fail("read_binary");
        const json raw = gridlark::plist_to_json(*value);
        const std::string body = gridlark::layout_response_body(raw).dump();
        const std::string backup = raw.dump(2);
        if (body.empty() || backup.empty()) fail("empty");
    };
    json cache;
    for (const auto& [id, png] : layout.icons) cache[id] = plist::base64_encode(png);
    const json raw = gridlark::plist_to_json(layout.icon_state);
    const auto core_batch = [&] {
        json answer = json::object();
        for (const auto& id : gridlark::collect_bundle_ids(raw))
            if (auto it = cache.find(id); it != cache.end()) answer[id] = *it;
        if (answer.dump().empty()) fail("empty");
    };
    const auto expect = [](Client& client, const char* target, std::size_t size) {
        const auto [answer, body] = client.get(target);
        if (answer != 200 || body != size) fail(std::string(target) + " answered " + std::to_string(answer));
    };
    const std::size_t empty_size = empty.get("/api/layout").second;

    const ProcessCpu large_cpu(large_server);
    const ProcessCpu empty_cpu(empty_server);
    std::vector<Contender> contenders{
        {"core: read + convert + serialise", core_layout},
        {"GET /api/layout", [&] { expect(large, "/api/layout", layout_size); }, &large_cpu},
        {"GET /api/layout, empty layout", [&] { expect(empty, "/api/layout", empty_size); }, &empty_cpu},
        {"core: cached batch object + dump", core_batch},
        {"GET /api/icons/batch (cached)", [&] { expect(large, "/api/icons/batch", batch_size); }, &large_cpu},
    };
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < contenders.size(); ++i)
            contenders[(static_cast<std::size_t>(round) + i) % contenders.size()].measure(requests);

    const Rounds& core = contenders[0].rounds;
    const Rounds& read = contenders[1].rounds;
    const Rounds& read_empty = contenders[2].rounds;
    const double core_ms = bench::summarise(core.wall_ms).median;
    const double core_batch_ms = bench::summarise(contenders[3].rounds.wall_ms).median;

    std::printf("large layout: %zu bytes binary, /api/layout body %zu bytes, batch body %zu bytes (%zu icons)\n",
                binary.size(), layout_size, batch_size, layout.icons.size());
    std::printf("%d rounds of %d requests per figure, in an order that rotates per round; ms per request\n\n", rounds,
                requests);
    std::printf("%-40s %17s %17s\n", "", "wall", "server CPU");
    std::printf("%-40s %8s %8s %8s %8s\n", "", "min", "median", "min", "median");
    print_row(contenders[0].name, core.wall_ms, {}, 0);
    print_row(contenders[1].name, read.wall_ms, read.cpu_ms, core_ms);
    print_row("GET /api/layout, empty (device chain)", read_empty.wall_ms, read_empty.cpu_ms, 0);
    print_row("our code: large - empty, per round", differences(read.wall_ms, read_empty.wall_ms),
              differences(read.cpu_ms, read_empty.cpu_ms), core_ms);
    print_row(contenders[3].name, contenders[3].rounds.wall_ms, {}, 0);
    print_row(contenders[4].name, contenders[4].rounds.wall_ms, contenders[4].rounds.cpu_ms, core_batch_ms);
    std::printf("%-40s %8.2f (once, fetching every icon from the phone)\n", "GET /api/icons/batch (first)",
                first_batch_ms);
    std::printf("\nserver peak RSS: %.1f MB (large layout), %.1f MB (empty layout)\n",
                static_cast<double>(peak_rss_kib(large_server)) / 1024.0,
                static_cast<double>(peak_rss_kib(empty_server)) / 1024.0);
    std::printf("server CPU counts every thread of the server process, from before the first request of a round "
                "to after its last answer\n");

    for (const pid_t server : {large_server, empty_server}) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    large_simulator.stop();
    empty_simulator.stop();
    std::filesystem::remove_all(dir);
    return 0;
}
