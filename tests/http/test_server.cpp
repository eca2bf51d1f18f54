/*
 * Runs a real HTTP server inside the test process and talks to it through a blocking loopback
 * client. The server's coroutines run on two threads of its own io_context. Each client Connection
 * has a separate io_context, turned by the calling thread inside wait(), which gives reads a
 * deadline. Sends are synchronous and have no deadline.
 */
#include "test_server.hpp"

#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/write.hpp>

namespace gridlark::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

ConnectionLimits short_limits() {
    ConnectionLimits limits;
    limits.header_timeout = std::chrono::milliseconds{300};
    limits.body_timeout = std::chrono::milliseconds{300};
    limits.idle_timeout = std::chrono::milliseconds{300};
    limits.write_timeout = std::chrono::milliseconds{300};
    return limits;
}

TestServer::TestServer(Router router, ConnectionLimits limits) {
    auto acceptor = bind_loopback(io_.get_executor(), 0);
    if (!acceptor) throw std::runtime_error("bind: " + acceptor.error().message);
    // Binding to port 0 lets the system choose a free port, which must be read before the acceptor
    // is moved into serve().
    port_ = acceptor->local_endpoint().port();
    asio::co_spawn(io_, serve(std::move(*acceptor), std::make_shared<const Router>(std::move(router)), limits),
                   asio::detached);
    // Started after co_spawn: run() returns at once on a context that has no work.
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
}

TestServer::~TestServer() {
    // Makes run() return even with connections open; otherwise the joins below could wait forever.
    io_.stop();
    for (auto& thread : threads_) thread.join();
}

Connection::Connection(std::uint16_t port, std::chrono::seconds receive_timeout)
    : port_(port), receive_timeout_(receive_timeout) {
    socket_.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port});
}

std::string Connection::authority() const { return "127.0.0.1:" + std::to_string(port_); }

void Connection::send(std::string_view bytes) {
    std::string addressed{bytes};
    for (const auto& [placeholder, value] : {std::pair{std::string_view{"{authority}"}, authority()},
                                             std::pair{std::string_view{"{port}"}, std::to_string(port_)}}) {
        // The search resumes at the inserted value, and ends because neither value contains a
        // placeholder.
        for (auto at = addressed.find(placeholder); at != std::string::npos; at = addressed.find(placeholder, at))
            addressed.replace(at, placeholder.size(), value);
    }
    asio::write(socket_, asio::buffer(addressed));
}

void Connection::send(const Request& request) {
    Request copy = request;
    if (copy.find(http::field::host) == copy.end()) copy.set(http::field::host, authority());
    copy.prepare_payload();
    http::write(socket_, copy);
}

// The restart is needed because a context that ran out of work stays stopped. After a timeout the
// cancelled handler must still run before returning, since it writes to the caller's local
// `outcome`.
boost::system::error_code Connection::wait(std::optional<boost::system::error_code>& outcome) {
    io_.restart();
    io_.run_for(receive_timeout_);
    if (!outcome) {
        socket_.cancel();
        io_.restart();
        io_.run();
        return asio::error::timed_out;
    }
    return *outcome;
}

std::optional<Response> Connection::receive(Answering request) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    // Content-Length in a HEAD answer announces a body that is not sent, so the parser must stop
    // after the header.
    parser.skip(request == Answering::head);
    std::optional<boost::system::error_code> outcome;
    http::async_read(socket_, buffer_, parser, [&](boost::system::error_code error, std::size_t) { outcome = error; });
    if (wait(outcome)) return std::nullopt;
    return parser.release();
}

// Discards incoming bytes one at a time, with a fresh timeout for each. A reset counts as closed,
// a timeout does not.
bool Connection::closed_by_server() {
    for (;;) {
        char byte;
        std::optional<boost::system::error_code> outcome;
        socket_.async_read_some(asio::buffer(&byte, 1), [&](boost::system::error_code error, std::size_t) { outcome = error; });
        const boost::system::error_code error = wait(outcome);
        if (error) return error == asio::error::eof || error == asio::error::connection_reset;
    }
}

Response fetch(std::uint16_t port, const Request& request) {
    Connection connection{port};
    connection.send(request);
    auto response = connection.receive();
    if (!response) throw std::runtime_error("no response to " + std::string{request.target()});
    return *response;
}

Request make_request(http::verb method, std::string target, std::optional<std::string> authorization) {
    Request request{method, target, 11};
    if (authorization) request.set(http::field::authorization, *authorization);
    return request;
}

}  // namespace gridlark::test
