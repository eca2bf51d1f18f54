#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "wirrow/read_write.hpp"
#include "wirrow/sni.hpp"

namespace wirrow {

// Gives a ReadWrite the value semantics and layer typedefs that asio::ssl::stream expects of its
// next layer.
class ReadWriteLayer {
public:
    using executor_type = ReadWrite::executor_type;
    using lowest_layer_type = ReadWriteLayer;

    explicit ReadWriteLayer(std::unique_ptr<ReadWrite> inner) : inner_(std::move(inner)) {}

    executor_type get_executor() { return inner_->get_executor(); }
    lowest_layer_type& lowest_layer() { return *this; }
    const lowest_layer_type& lowest_layer() const { return *this; }
    void close() { inner_->close(); }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return inner_->async_read_some(buffers, std::forward<Token>(token));
    }
    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return inner_->async_write_some(buffers, std::forward<Token>(token));
    }

private:
    std::unique_ptr<ReadWrite> inner_;
};

// A TLS client stream around another ReadWrite. Keeps its ClientConfig alive, since OpenSSL refers to
// the configuration's verifier for as long as the connection exists.
class TlsStream final : public ReadWrite {
public:
    TlsStream(std::unique_ptr<ReadWrite> inner, std::shared_ptr<ClientConfig> config);

    // The client handshake, with "Device" as the server name.
    boost::asio::awaitable<boost::system::error_code> handshake();

    executor_type get_executor() override { return stream_.get_executor(); }
    void close() override { stream_.next_layer().close(); }

protected:
    void start_read_some(asio::mutable_buffer buffer, Handler handler) override {
        stream_.async_read_some(buffer, std::move(handler));
    }
    void start_write_some(asio::const_buffer buffer, Handler handler) override {
        stream_.async_write_some(buffer, std::move(handler));
    }

private:
    std::shared_ptr<ClientConfig> config_;
    asio::ssl::stream<ReadWriteLayer> stream_;
};

}  // namespace wirrow
