// The application's server: binds the configured port, says where it listens, serves the page.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "diagnostics_capture.hpp"
#include "gridlark/server/server.hpp"
#include "test_server.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using test::fetch;
using test::make_request;

// Port 0 lets the system pick a free port, so the printed line is the only place the test can
// learn it from.
TEST(StartServerOnPort, PrintsTheAddressAndServes) {
    asio::io_context io;
    test::DiagnosticsCapture diagnostics;
    asio::co_spawn(io,
                   start_server_on_port(std::make_shared<AppState>(::testing::TempDir()), std::make_shared<UpdateState>(),
                                        "token", 0),
                   asio::detached);
    io.poll();  // binds, prints and starts accepting
    const std::string printed = diagnostics.text();
    const std::string prefix = "Server running at http://127.0.0.1:";
    ASSERT_TRUE(printed.starts_with(prefix)) << printed;
    ASSERT_TRUE(printed.ends_with("\n")) << printed;
    // stoi stops at the first character that is not a digit, so "49152\n" gives 49152.
    const auto port = static_cast<std::uint16_t>(std::stoi(printed.substr(prefix.size())));

    // fetch blocks this thread, so the server needs another one. The ASSERT lines come earlier
    // because returning with a joinable thread would terminate the program.
    std::thread runner{[&] { io.run(); }};
    const Response answer = fetch(port, make_request(http::verb::get, "/"));
    // The server goes on accepting, so run() would not return by itself and join() would hang.
    io.stop();
    runner.join();
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_EQ(answer[http::field::content_type], "text/html");
}

TEST(StartServerOnPort, FailsWithTheBindErrorWhenThePortIsTaken) {
    asio::io_context io;
    // This socket keeps the port occupied until the test ends.
    auto taken = bind_loopback(io.get_executor(), 0);
    ASSERT_TRUE(taken.has_value());
    std::optional<ServerError> failure;
    asio::co_spawn(io,
                   start_server_on_port(std::make_shared<AppState>(::testing::TempDir()), std::make_shared<UpdateState>(),
                                        "token", taken->local_endpoint().port()),
                   [&](std::exception_ptr, ServerError error) { failure = std::move(error); });
    // Returns once the coroutine has ended, since the occupied port leaves the server nothing to
    // wait for.
    io.run();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, "Address already in use");
}

}  // namespace
}  // namespace gridlark
