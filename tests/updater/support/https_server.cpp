/*
 * Answers HTTPS requests with canned replies, using coroutines that run on one background thread.
 * The accept loop starts a separate coroutine for each connection, which does the handshake, reads
 * one request, looks up its path and closes. The test thread fills the reply table while the
 * server runs, so both sides take the mutex.
 */
#include "https_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace gridlark::test {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {
// Completes with a tuple that starts with the error code, so a client that breaks off ends its
// coroutine instead of throwing.
constexpr auto no_throw = asio::as_tuple(asio::use_awaitable);
}

HttpsServer::HttpsServer(const TestCertificates& certificates)
    : tls_(asio::ssl::context::tls_server), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    tls_.use_certificate_chain(asio::buffer(certificates.server_certificate_pem));
    tls_.use_private_key(asio::buffer(certificates.server_key_pem), asio::ssl::context::pem);
    // Port 0 above lets the system choose a free port; the real number is known only once the
    // acceptor is bound.
    port_ = acceptor_.local_endpoint().port();
    // Queued before the thread starts, because run() returns at once when it has no work.
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

HttpsServer::~HttpsServer() {
    // The accept loop never runs out of work by itself, so join() would wait forever without this
    // stop.
    io_.stop();
    thread_.join();
}

void HttpsServer::serve(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy, so the reply stays valid when serve() replaces the entry during the answer.
Reply HttpsServer::reply_for(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = replies_.find(path);
    return it == replies_.end() ? Reply{.status = 404, .body = "not found"} : it->second;
}

asio::awaitable<void> HttpsServer::accept_loop() {
    for (;;) {
        auto [ec, socket] = co_await acceptor_.async_accept(no_throw);
        if (ec) co_return;
        asio::co_spawn(io_, answer(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> HttpsServer::answer(tcp::socket socket) {
    asio::ssl::stream<tcp::socket> stream(std::move(socket), tls_);
    if (auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, no_throw); ec) co_return;

    boost::beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    if (auto [ec, n] = co_await http::async_read(stream, buffer, request, no_throw); ec) co_return;

    const Reply reply = reply_for(std::string(request.target()));
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                       " X\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    head += "\r\n";
    // Content-Length above still states the full size. With a body of 100,000 and cut_after
    // 50,000, the client sees the connection end halfway; a larger cut_after is capped at the
    // body.
    const std::size_t sent = std::min(reply.cut_after.value_or(reply.body.size()), reply.body.size());
    const std::string message = head + reply.body.substr(0, sent);
    co_await asio::async_write(stream, asio::buffer(message), no_throw);
    co_await stream.async_shutdown(no_throw);
}

}  // namespace gridlark::test
