// Prints, for input an attacker or a hostile phone controls, how much work the app does:
//   - POST /api/layout/apply with a body nested N levels deep (N = 10,000 and 100,000): the
//     handler's peak resident memory above the process's idle peak, and its time. Goal: under
//     50 MB and 1 s at 100,000 levels. The body is refused before any device is reached, so no
//     phone is needed; the state only names one.
//   - `gridlark layout check` of layouts of N items (N = 25,000 and 100,000): reading the file's
//     text and the repair it reports on, in four shapes (all on one page, all in the dock, empty
//     folders on one page, empty pages). Goal: under 1 s each.
// Every figure is measured in a child process of its own, so its peak memory is its own; the time
// is the min and median of a few rounds.
// Usage: bounded_work_bench [depth ...] -- [items ...]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_check.hpp"
#include "summary.hpp"

namespace {

using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `work` in a child process and prints its line there; the parent waits.
void in_child(const std::function<void()>& work) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        work();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("  (the child process failed: status %d)\n", status);
}

void apply_nested(std::size_t depth) {
    const auto data_dir = std::filesystem::temp_directory_path() / ("bounded_work_bench." + std::to_string(getpid()));
    auto state = std::make_shared<gridlark::AppState>(data_dir);
    boost::asio::io_context io;
    auto name_a_phone = [&]() -> boost::asio::awaitable<void> {
        *co_await state->device_udid.write() = "00008110-0019544A0C38801E";
        *co_await state->device_id.write() = 1;
    };
    auto named = boost::asio::co_spawn(io, name_a_phone(), boost::asio::use_future);
    io.run();
    named.get();

    gridlark::Request request{gridlark::http::verb::post, "/api/layout/apply", 11};
    request.set(gridlark::http::field::content_type, "application/json");
    request.body() = "{\"raw\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    request.prepare_payload();

    const long idle = peak_kib();
    const auto began = clock_type::now();
    io.restart();
    auto answered = boost::asio::co_spawn(io, gridlark::api_apply_layout(state, request, {}), boost::asio::use_future);
    io.run();
    const gridlark::Response response = answered.get();
    const double seconds = std::chrono::duration<double>(clock_type::now() - began).count();
    std::printf("  apply body nested %7zu deep (%4zu KB): %4u in %7.3f s, peak %8.1f MB above idle\n", depth,
                request.body().size() / 1000, response.result_int(), seconds, double(peak_kib() - idle) / 1024);
    std::filesystem::remove_all(data_dir);
}

json app(std::size_t i) { return json{{"bundleIdentifier", "com.example.app" + std::to_string(i)}, {"displayName", "App"}}; }

json empty_folder(std::size_t i) {
    return json{{"listType", "folder"}, {"displayName", "Folder " + std::to_string(i)}, {"iconLists", json::array({json::array()})}};
}

struct Shape {
    const char* name;
    std::function<json(std::size_t)> make;
};

const Shape shapes[] = {
    {"apps on one page", [](std::size_t n) {
         json raw = json::array({json::array(), json::array()});
         for (std::size_t i = 0; i < n; ++i) raw[1].push_back(app(i));
         return raw;
     }},
    {"apps in the dock", [](std::size_t n) {
         json raw = json::array({json::array(), json::array()});
         for (std::size_t i = 0; i < n; ++i) raw[0].push_back(app(i));
         return raw;
     }},
    {"empty folders on one page", [](std::size_t n) {
         json raw = json::array({json::array(), json::array()});
         for (std::size_t i = 0; i < n; ++i) raw[1].push_back(empty_folder(i));
         return raw;
     }},
    {"empty pages", [](std::size_t n) {
         json raw = json::array({json::array(), json::array({app(0)})});
         for (std::size_t i = 0; i < n; ++i) raw.push_back(json::array());
         return raw;
     }},
};

void check_layout(const Shape& shape, std::size_t items) {
    const std::string text = shape.make(items).dump();
    std::vector<double> rounds;
    std::size_t problems = 0;
    for (int round = 0; round < 3; ++round) {
        const auto began = clock_type::now();
        const auto raw = gridlark::layout_from_text(text);
        if (!raw) {
            std::printf("  %s: %s\n", shape.name, raw.error().c_str());
            return;
        }
        problems = gridlark::layout_problems(*raw).size();
        rounds.push_back(std::chrono::duration<double>(clock_type::now() - began).count());
    }
    const auto summary = bench::summarise(rounds);
    std::printf("  layout check, %7zu %-26s (%5zu KB): min %7.3f s, median %7.3f s, %zu problems\n", items, shape.name,
                text.size() / 1000, summary.min, summary.median, problems);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> depths;
    std::vector<std::size_t> item_counts;
    bool after_separator = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") after_separator = true;
        else (after_separator ? item_counts : depths).push_back(std::stoul(argument));
    }
    if (argc == 1) {
        depths = {10'000, 100'000};
        item_counts = {25'000, 100'000};
    }

    std::printf("Apply bodies nested deeply (goal at 100,000: under 50 MB above idle, under 1 s):\n");
    for (const std::size_t depth : depths) in_child([depth] { apply_nested(depth); });
    std::printf("Layout check of many items (goal: under 1 s):\n");
    for (const std::size_t items : item_counts)
        for (const Shape& shape : shapes) in_child([&shape, items] { check_layout(shape, items); });
    return 0;
}
