/*
 * Runs a TLS client session over another stream; handshake must succeed before data is read or
 * written.
 */
#include "tls_stream.hpp"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace wirrow {

// config_ is declared before stream_, so it is already set when its context is read here.
TlsStream::TlsStream(std::unique_ptr<ReadWrite> inner, std::shared_ptr<ClientConfig> config)
    : config_(std::move(config)), stream_(ReadWriteLayer(std::move(inner)), config_->context) {}

boost::asio::awaitable<boost::system::error_code> TlsStream::handshake() {
    // The name travels in the first handshake message, so it has to be set beforehand.
    if (SSL_set_tlsext_host_name(stream_.native_handle(), "Device") != 1)
        co_return boost::system::error_code(boost::asio::error::invalid_argument);
    auto [error] = co_await stream_.async_handshake(asio::ssl::stream_base::client,
                                                    boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return error;
}

}  // namespace wirrow
