#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/system/error_code.hpp>

namespace sim::detail {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using boost::system::error_code;

// One client connection to the daemon. After a granted Connect it carries the
// phone port's byte stream, and a phone service may switch it to TLS in place.
class PhoneConnection {
public:
    explicit PhoneConnection(Socket socket);

    asio::awaitable<error_code> read_exact(asio::mutable_buffer buffer);
    asio::awaitable<std::size_t> read_some(asio::mutable_buffer buffer, error_code& ec);
    asio::awaitable<error_code> write_all(asio::const_buffer buffer);
    // The server side of a TLS handshake; the context stays alive with the stream.
    asio::awaitable<error_code> accept_tls(std::shared_ptr<asio::ssl::context> context);
    // Ends every pending and later operation.
    void close();

private:
    Socket& lowest_layer();

    Socket socket_;  // moved into tls_ by accept_tls
    std::shared_ptr<asio::ssl::context> tls_context_;
    std::unique_ptr<asio::ssl::stream<Socket>> tls_;
};

}  // namespace sim::detail
