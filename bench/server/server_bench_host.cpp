// Runs the application's HTTP server on a free loopback port, as the app runs it: the real
// router on an io_context with one thread per core (or as many as the first argument says), and
// the app's logging. Prints the "Server running at" line.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "gridlark/device/app_state.hpp"
#include "gridlark/diagnostics.hpp"
#include "gridlark/server/server.hpp"
#include "gridlark/updater/update_state.hpp"
#include "logging.hpp"

int main(int argc, char** argv) {
    namespace asio = boost::asio;
    gridlark::configure_logging();
    const unsigned threads =
        argc > 1 ? static_cast<unsigned>(std::stoul(argv[1])) : std::max(1u, std::thread::hardware_concurrency());
    asio::io_context io{static_cast<int>(threads)};
    auto app = std::make_shared<gridlark::AppState>(std::filesystem::temp_directory_path() / "gridlark-bench");
    auto update = std::make_shared<gridlark::UpdateState>();
    asio::co_spawn(io, gridlark::start_server_on_port(app, update, std::string(64, '0'), 0),
                   [&io](std::exception_ptr, gridlark::ServerError error) {
                       gridlark::diagnostics()->error("Server error: {}", error.message);
                       io.stop();
                   });
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& worker : workers) worker.join();
    return 1;
}
