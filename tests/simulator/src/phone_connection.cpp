#include "phone_connection.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace sim::detail {
namespace {
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
}

PhoneConnection::PhoneConnection(Socket socket) : socket_(std::move(socket)) {}

Socket& PhoneConnection::lowest_layer() { return tls_ ? tls_->next_layer() : socket_; }

asio::awaitable<error_code> PhoneConnection::read_exact(asio::mutable_buffer buffer) {
    if (tls_) {
        auto [ec, n] = co_await asio::async_read(*tls_, buffer, use_tuple);
        co_return ec;
    }
    auto [ec, n] = co_await asio::async_read(socket_, buffer, use_tuple);
    co_return ec;
}

asio::awaitable<std::size_t> PhoneConnection::read_some(asio::mutable_buffer buffer, error_code& ec) {
    if (tls_) {
        auto [error, n] = co_await tls_->async_read_some(buffer, use_tuple);
        ec = error;
        co_return n;
    }
    auto [error, n] = co_await socket_.async_read_some(buffer, use_tuple);
    ec = error;
    co_return n;
}

asio::awaitable<error_code> PhoneConnection::write_all(asio::const_buffer buffer) {
    if (tls_) {
        auto [ec, n] = co_await asio::async_write(*tls_, buffer, use_tuple);
        co_return ec;
    }
    auto [ec, n] = co_await asio::async_write(socket_, buffer, use_tuple);
    co_return ec;
}

asio::awaitable<error_code> PhoneConnection::accept_tls(std::shared_ptr<asio::ssl::context> context) {
    tls_context_ = std::move(context);
    tls_ = std::make_unique<asio::ssl::stream<Socket>>(std::move(socket_), *tls_context_);
    auto [ec] = co_await tls_->async_handshake(asio::ssl::stream_base::server, use_tuple);
    co_return ec;
}

void PhoneConnection::close() {
    error_code ignored;
    lowest_layer().shutdown(Socket::shutdown_both, ignored);
    lowest_layer().close(ignored);
}

}  // namespace sim::detail
