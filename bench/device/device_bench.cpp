// Prints the time per request of GET /api/layout and GET /api/icons/batch against the phone
// simulator's large layout, the server's peak resident memory, and the time that reading,
// converting and serialising the same icon state takes alone.
//
// The server runs in a child process of its own, so its peak memory and its CPU time are its own
// and not the simulator's. Each layout read opens the whole device chain (usbmuxd, lockdown with
// its TLS session, SpringBoard with its own), so the same read of an empty layout shows what
// the chain costs by itself. Usage: device_bench [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "bundle_ids.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/server/routes.hpp"
#include "json_body.hpp"
#include "plist/base64.hpp"
#include "plist/plist.hpp"
#include "plist_json.hpp"
#include "simulator/phone_simulator.hpp"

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
    explicit Client(unsigned short port) : stream_(io_) {
        stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    // One keep-alive request; returns the status and the body's size.
    std::pair<unsigned, std::size_t> get(const std::string& target) {
        http::request<http::empty_body> request{http::verb::get, target, 11};
        request.set(http::field::host, "127.0.0.1");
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
    beast::flat_buffer buffer_;
};

struct Timing {
    double median_ms = 0;
    double mean_ms = 0;
};

template <class F>
Timing time_rounds(int rounds, F&& f) {
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        f();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples) sum += s;
    return {samples[samples.size() / 2], sum / static_cast<double>(samples.size())};
}

long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// CPU time (user + system) the process has used so far.
double cpu_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text(std::istreambuf_iterator<char>(stat), {});
    // The fields after the command name, which ends with the last ')': utime and stime are the 12th and 13th.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 11; ++i) rest >> field;
    double utime = 0, stime = 0;
    rest >> utime >> stime;
    return (utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Times `rounds` requests and returns the server's CPU time per request beside it.
template <class F>
std::pair<Timing, double> time_with_server_cpu(int rounds, pid_t server, F&& request) {
    const double before = cpu_ms(server);
    const Timing timing = time_rounds(rounds, std::forward<F>(request));
    return {timing, (cpu_ms(server) - before) / rounds};
}

void print(const char* what, Timing t, double core_ms) {
    std::printf("%-34s median %8.2f ms  mean %8.2f ms", what, t.median_ms, t.mean_ms);
    if (core_ms > 0) std::printf("  = %5.2fx core", t.median_ms / core_ms);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    char pattern[] = "/tmp/gridlark-device-bench-XXXXXX";
    if (!::mkdtemp(pattern)) fail("cannot make a temporary folder");
    const std::filesystem::path dir = pattern;
    const auto socket = dir / "usbmuxd.sock";

    // Fork before any thread exists.
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) fail("pipe");
    const pid_t server = ::fork();
    if (server < 0) fail("fork");
    if (server == 0) {
        ::close(pipe_ends[0]);
        run_server(dir / "data", socket, pipe_ends[1]);
    }
    ::close(pipe_ends[1]);
    unsigned short port = 0;
    if (::read(pipe_ends[0], &port, sizeof port) != sizeof port) fail("the server did not start");

    const sim::Layout& layout = sim::large_layout();
    sim::PhoneSimulator simulator;
    if (!simulator.start(socket)) fail("the simulator did not start");
    sim::PhoneSpec phone;
    phone.icon_state = layout.icon_state;
    phone.icons = layout.icons;
    const auto phone_id = simulator.add_phone(std::move(phone));
    if (!phone_id) fail("add_phone");

    // The core: what the endpoint does with the icon state besides talking to the phone.
    const std::string binary = plist::write_binary(layout.icon_state);
    const Timing core_layout = time_rounds(rounds, [&] {
        auto value = plist::read(std::span(reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size()));
        if (!value) fail("read_binary");
        const json raw = gridlark::plist_to_json(*value);
        const std::string body = gridlark::layout_response_body(raw).dump();
        const std::string backup = raw.dump(2);
        if (body.empty() || backup.empty()) fail("empty");
    });
    json cache;
    for (const auto& [id, png] : layout.icons) cache[id] = plist::base64_encode(png);
    const json raw = gridlark::plist_to_json(layout.icon_state);
    const Timing core_batch = time_rounds(rounds, [&] {
        json answer = json::object();
        for (const auto& id : gridlark::collect_bundle_ids(raw))
            if (auto it = cache.find(id); it != cache.end()) answer[id] = *it;
        if (answer.dump().empty()) fail("empty");
    });

    Client client(port);
    if (client.get("/api/device").first != 200) fail("device status");
    const auto [status, layout_size] = client.get("/api/layout");
    if (status != 200) fail("layout read answered " + std::to_string(status));
    const Timing first_batch = time_rounds(1, [&] { client.get("/api/icons/batch"); });
    const auto [batch_status, batch_size] = client.get("/api/icons/batch");
    if (batch_status != 200) fail("batch");

    const auto [layout_time, layout_server_cpu] = time_with_server_cpu(rounds, server, [&] { client.get("/api/layout"); });
    const Timing batch_time = time_rounds(rounds, [&] { client.get("/api/icons/batch"); });

    // The same phone with nothing on its home screen: the device chain and HTTP alone.
    simulator.remove_phone(*phone_id);
    sim::PhoneSpec empty_phone;
    empty_phone.icon_state = plist::Array{};
    if (!simulator.add_phone(std::move(empty_phone))) fail("add_phone");
    if (client.get("/api/device").first != 200) fail("device status");
    const auto [empty_layout_time, empty_server_cpu] =
        time_with_server_cpu(rounds, server, [&] { client.get("/api/layout"); });

    std::printf("large layout: %zu bytes binary, /api/layout body %zu bytes, batch body %zu bytes (%zu icons), %d rounds\n",
                binary.size(), layout_size, batch_size, layout.icons.size(), rounds);
    print("core: read + convert + serialise", core_layout, 0);
    print("GET /api/layout", layout_time, core_layout.median_ms);
    print("GET /api/layout, empty layout", empty_layout_time, 0);
    std::printf("server CPU per layout read: %.2f ms = %.2fx core (empty layout: %.2f ms)\n", layout_server_cpu,
                layout_server_cpu / core_layout.median_ms, empty_server_cpu);
    print("core: cached batch object + dump", core_batch, 0);
    print("GET /api/icons/batch (cached)", batch_time, core_batch.median_ms);
    print("GET /api/icons/batch (first)", first_batch, 0);
    std::printf("server peak RSS: %.1f MB\n", static_cast<double>(peak_rss_kib(server)) / 1024.0);

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    simulator.stop();
    std::filesystem::remove_all(dir);
    return 0;
}
