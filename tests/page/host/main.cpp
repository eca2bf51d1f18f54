// Serves the application's HTTP surface on 127.0.0.1:8000 against an in-process phone
// simulator, for the page tests; a second listener takes the tests' control requests.
// Usage: page_test_host --token <64 hex digits> [--token-in-page]
// --token-in-page puts the token into every HTML document it serves, for browsers whose driver
// cannot run a script before the page's own (see token_in_page.hpp).
// Prints "ready <control port>" once both listeners accept connections; ends on SIGTERM,
// SIGINT or the end of standard input, removing its temporary folders.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "control.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/server/routes.hpp"
#include "temp_dir.hpp"
#include "token_in_page.hpp"

namespace {

namespace asio = boost::asio;
using namespace gridlark;

constexpr std::uint16_t page_port = 8000;

int fail(const std::string& why) {
    std::fprintf(stderr, "page_test_host: %s\n", why.c_str());
    return 1;
}

bool is_token(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The application's own routes, except that installing an update only pretends.
std::vector<Route> page_routes(const page_host::Host& host) {
    std::vector<Route> table = api_routes(host.app, host.update);
    Route* install = find_route(table, http::verb::post, "/api/update/install");
    if (!install) throw std::logic_error("the application has no route POST /api/update/install");
    install->handler = with_state(host.update, page_host::stub_update_install);
    return table;
}

template <class T>
T run_once(asio::awaitable<T> task) {
    asio::io_context io;
    auto result = asio::co_spawn(io, std::move(task), asio::use_future);
    io.run();
    return result.get();
}

// The test's end of our standard input closing means the test is gone: stop as on SIGTERM.
void stop_when_stdin_closes() {
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        ::kill(::getpid(), SIGTERM);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    const bool token_in_page = argc == 4 && std::string_view(argv[3]) == "--token-in-page";
    if ((argc != 3 && !token_in_page) || std::string_view(argv[1]) != "--token" || !is_token(argv[2])) {
        std::fprintf(stderr, "usage: %s --token <64 lowercase hex digits> [--token-in-page]\n", argv[0]);
        return 2;
    }
    const std::string token = argv[2];

    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    test::TempDir folder;
    auto host = std::make_shared<page_host::Host>();
    host->app = std::make_shared<AppState>(folder / "data", folder / "usbmuxd", DeviceDeadlines{}, host->opener);
    if (auto started = host->world.start(folder / "usbmuxd"); !started) return fail(started.error().message);
    if (auto reset = run_once(page_host::reset(*host)); !reset) return fail(reset.error().message);

    asio::io_context io{2};
    auto page = bind_loopback(io.get_executor(), page_port);
    if (!page) return fail("port 8000: " + page.error().message);
    auto control = bind_loopback(io.get_executor(), 0);
    if (!control) return fail("control port: " + control.error().message);
    const auto control_port = control->local_endpoint().port();

    Router routes = build_router(page_routes(*host), token);
    if (token_in_page) routes.fallback(page_host::frontend_with_token(token));
    auto page_router = std::make_shared<const Router>(std::move(routes));
    asio::co_spawn(io, serve(std::move(*page), page_router), asio::detached);
    asio::co_spawn(io, serve(std::move(*control), std::make_shared<const Router>(page_host::control_router(host))),
                   asio::detached);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&io] { io.run(); });

    std::printf("ready %u\n", static_cast<unsigned>(control_port));
    std::fflush(stdout);
    stop_when_stdin_closes();

    int received = 0;
    sigwait(&stop_signals, &received);
    io.stop();
    for (auto& thread : threads) thread.join();
    return 0;
}
