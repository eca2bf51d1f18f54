#include "server_thread.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "gridlark/diagnostics.hpp"
#include "gridlark/server/server.hpp"

namespace gridlark {

namespace asio = boost::asio;

namespace {

std::string describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Runs the runtime until it is stopped. An exception escaping one request's task ends that task,
// not the application.
void run_until_stopped(asio::io_context& runtime) {
    while (!runtime.stopped()) {
        try {
            runtime.run();
        } catch (const std::exception& e) {
            diagnostics()->error("Server task failed: {}", e.what());
        }
    }
}

// Runs the server to completion on `workers` threads; returns why it stopped.
std::string serve(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update, std::string token,
                  std::uint16_t port, unsigned workers) {
    asio::io_context runtime{static_cast<int>(workers)};
    std::string failure;
    asio::co_spawn(runtime, start_server_on_port(std::move(app), std::move(update), std::move(token), port),
                   [&](std::exception_ptr thrown, ServerError error) {
                       failure = thrown ? describe(thrown) : std::move(error.message);
                       runtime.stop();
                   });
    {
        std::vector<std::jthread> helpers;
        try {
            for (unsigned i = 1; i < workers; ++i) {
                helpers.emplace_back([&runtime] { run_until_stopped(runtime); });
            }
        } catch (const std::system_error&) {
            // Out of threads: serve with the ones there are rather than not at all.
        }
        run_until_stopped(runtime);
    }
    return failure;
}

}  // namespace

void start_server_thread(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update, std::string token,
                         std::uint16_t port) {
    auto body = [app = std::move(app), update = std::move(update), token = std::move(token), port]() mutable {
        try {
            const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
            const std::string failure = serve(std::move(app), std::move(update), std::move(token), port, workers);
            diagnostics()->error("Server error: {}", failure);
        } catch (const std::exception& e) {
            // The runtime could not be made; the readiness wait will give up.
            diagnostics()->error("Failed to create the server runtime: {}", e.what());
        }
    };
    try {
        std::thread{std::move(body)}.detach();
    } catch (const std::system_error& e) {
        diagnostics()->error("Failed to start the server thread: {}", e.what());
    }
}

}  // namespace gridlark
