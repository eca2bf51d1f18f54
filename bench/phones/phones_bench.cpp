// Prints the wall time of `gridlark layout apply FILE --all` (the same function, in process)
// against 8 simulated phones beside the same against one phone, with their ratio (the goal: at
// most 2), and the time that fitting the simulator's 15-page layout to another phone takes alone.
// Every phone has its own home screen and holds only its own apps; the file is the first
// phone's layout. Each round runs both applies once, the order alternating, each with fresh
// state as a new command would have; min and median over the rounds are printed.
// Usage: phones_bench [rounds] [fits per round]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "apply_everywhere.hpp"
#include "gridlark/api/layout_fit.hpp"
#include "gridlark/blocking.hpp"
#include "gridlark/plist_json.hpp"
#include "simulator/phone_simulator.hpp"
#include "simulator/several_phones.hpp"
#include "summary.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "phones_bench: %s\n", what.c_str());
    std::exit(1);
}

// A daemon with `count` demo phones, each holding only its own apps.
void plug_phones(sim::PhoneSimulator& simulator, const fs::path& socket, std::size_t count) {
    if (!simulator.start(socket)) fail("cannot start the simulator at " + socket.string());
    for (std::size_t i = 0; i < count; ++i) {
        sim::DemoPhone demo = sim::demo_phone(i);
        sim::PhoneSpec spec;
        spec.udid = demo.udid;
        spec.device_name = demo.name;
        spec.icon_state = demo.layout.icon_state;
        spec.icons = demo.layout.icons;
        spec.installed_apps = sim::apps_of(spec.icon_state);
        if (!simulator.add_phone(std::move(spec))) fail("cannot add a phone");
    }
}

// One `--all` run with fresh state; seconds of wall time. Fails unless every phone took it.
double apply_everywhere(const fs::path& data_dir, const fs::path& socket, const json& raw) {
    gridlark::AppState state(data_dir, socket);
    std::ostringstream lines;
    std::streambuf* shown = std::cout.rdbuf(lines.rdbuf());
    int status = -1;
    const auto start = Clock::now();
    {
        boost::asio::io_context io;
        boost::asio::co_spawn(io, gridlark::apply_to_every_phone(state, raw, false), [&](std::exception_ptr, int result) { status = result; });
        io.run();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout.rdbuf(shown);
    if (status != 0) fail("the apply failed:\n" + lines.str());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int fits = argc > 2 ? std::atoi(argv[2]) : 20;
    if (rounds < 1 || fits < 1) fail("usage: phones_bench [rounds] [fits per round]");

    const fs::path folder = fs::temp_directory_path() / ("phones_bench." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const json file = gridlark::plist_to_json(sim::demo_phone(0).layout.icon_state);
    const json other_phone = gridlark::plist_to_json(sim::demo_phone(1).layout.icon_state);
    {
        sim::PhoneSimulator eight;
        sim::PhoneSimulator one;
        plug_phones(eight, folder / "eight.sock", 8);
        plug_phones(one, folder / "one.sock", 1);

        std::vector<double> one_phone, eight_phones, ratios, fit_ms;
        for (int round = 0; round < rounds; ++round) {
            double a = 0, b = 0;
            if (round % 2 == 0) {
                a = apply_everywhere(folder / "data", folder / "one.sock", file);
                b = apply_everywhere(folder / "data", folder / "eight.sock", file);
            } else {
                b = apply_everywhere(folder / "data", folder / "eight.sock", file);
                a = apply_everywhere(folder / "data", folder / "one.sock", file);
            }
            one_phone.push_back(a * 1000);
            eight_phones.push_back(b * 1000);
            ratios.push_back(b / a);

            const auto start = Clock::now();
            for (int i = 0; i < fits; ++i)
                if (!gridlark::fit_layout(file, other_phone)) fail("the layout does not fit");
            fit_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / fits);
        }
        const auto print = [](const char* what, const std::vector<double>& figures, const char* unit) {
            const bench::Summary s = bench::summarise(figures);
            std::printf("%-34s min %9.3f  median %9.3f %s\n", what, s.min, s.median, unit);
        };
        std::printf("phones_bench: %d rounds, 15-page layout (%zu lists)\n", rounds, file.size());
        print("apply --all, 1 phone", one_phone, "ms");
        print("apply --all, 8 phones", eight_phones, "ms");
        print("8 phones / 1 phone (goal <= 2)", ratios, "x");
        print("fit the layout to another phone", fit_ms, "ms");
    }
    gridlark::blocking_pool().join();
    fs::remove_all(folder);
    return 0;
}
