#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "gridlark/http/responses.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/http/router.hpp"

namespace gridlark::test {

// A server on an ephemeral loopback port, run by two threads until destruction.
class TestServer {
public:
    explicit TestServer(Router router, ConnectionLimits limits = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    boost::asio::io_context io_{2};
    std::uint16_t port_ = 0;
    std::vector<std::thread> threads_;
};

// Every deadline at 300 ms, so that tests see them fire.
ConnectionLimits short_limits();

enum class Answering { get, head };

// A blocking client connection whose every receive gives up after `receive_timeout`, so a
// misbehaving server fails a test instead of hanging it.
class Connection {
public:
    explicit Connection(std::uint16_t port, std::chrono::seconds receive_timeout = std::chrono::seconds{10});

    // "127.0.0.1:<port>", the authority the server answers for.
    std::string authority() const;
    // Raw bytes, every "{authority}" in them replaced by the server's authority, every "{port}"
    // by its port.
    void send(std::string_view bytes);
    // A request, with Host set to the server's authority unless it has one.
    void send(const Request& request);
    // The next response; nullopt when the connection ended or timed out first. The answer
    // to a HEAD request has no body whatever its Content-Length says.
    std::optional<Response> receive(Answering request = Answering::get);
    // Whether the server closed the connection (true) or it stayed open until the timeout.
    bool closed_by_server();

private:
    // Runs the pending operation until it sets `outcome` or the receive timeout passes.
    boost::system::error_code wait(std::optional<boost::system::error_code>& outcome);

    std::uint16_t port_;
    std::chrono::seconds receive_timeout_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_{io_};
    boost::beast::flat_buffer buffer_;
};

// One request on a fresh connection, addressed as Connection::send(const Request&) does.
Response fetch(std::uint16_t port, const Request& request);

// A request without Host: Connection::send gives it the server's.
Request make_request(http::verb method, std::string target, std::optional<std::string> authorization = std::nullopt);

}  // namespace gridlark::test
