/*
 * Starts the server thread on a free loopback port, waits until it accepts connections, then
 * fetches the root page over a plain socket and checks the status line and content type.
 */
#include "server_thread.hpp"

#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "readiness.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Binding to port 0 makes the system pick a free port; the probe closes on return, which lets the
// server bind that number.
std::uint16_t free_port() {
    asio::io_context io;
    tcp::acceptor probe{io, tcp::endpoint{asio::ip::address_v4::loopback(), 0}};
    return probe.local_endpoint().port();
}

// Reads until the server closes the connection, so the answer holds headers and body together. The
// end of the stream arrives as an error code, which is expected and dropped.
std::string get_page(std::uint16_t port) {
    asio::io_context io;
    tcp::socket socket{io};
    socket.connect(tcp::endpoint{asio::ip::address_v4::loopback(), port});
    asio::write(socket, asio::buffer("GET / HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"));
    std::string answer;
    boost::system::error_code ignored;
    asio::read(socket, asio::dynamic_buffer(answer), ignored);
    return answer;
}

// The thread runs until the test program ends, as it does in the application.
TEST(ServerThread, ServesOnThePortItIsGiven) {
    const std::uint16_t port = free_port();
    start_server_thread(std::make_shared<AppState>(std::filesystem::path{::testing::TempDir()}),
                        std::make_shared<UpdateState>(), std::string(64, 'a'), port);
    ASSERT_TRUE(wait_until_accepting(port, ReadinessPolicy{.attempts = 50, .pause = std::chrono::milliseconds{100}}));
    const std::string page = get_page(port);
    EXPECT_TRUE(page.starts_with("HTTP/1.0 200 OK\r\n")) << page.substr(0, 200);
    EXPECT_NE(page.find("Content-Type: text/html\r\n"), std::string::npos);
}

}  // namespace
}  // namespace gridlark
