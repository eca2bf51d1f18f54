/*
 * Wraps a connected local or TCP socket as a ReadWrite, so that the code above it need not know
 * which kind it has. Each make_stream() overload moves its socket into a SocketStream, which then
 * owns it and forwards each operation to it.
 */
#include "wirrow/read_write.hpp"

namespace wirrow {
namespace {

template <class Socket>
class SocketStream final : public ReadWrite {
public:
    explicit SocketStream(Socket socket) : socket_(std::move(socket)) {}

    executor_type get_executor() override { return socket_.get_executor(); }

    // Uses the overload that reports through an error code and drops the result, so a failed close
    // does not throw.
    void close() override {
        boost::system::error_code ignored;
        socket_.close(ignored);
    }

protected:
    void start_read_some(asio::mutable_buffer buffer, Handler handler) override {
        socket_.async_read_some(buffer, std::move(handler));
    }
    void start_write_some(asio::const_buffer buffer, Handler handler) override {
        socket_.async_write_some(buffer, std::move(handler));
    }

private:
    Socket socket_;
};

}  // namespace

std::unique_ptr<ReadWrite> make_stream(asio::local::stream_protocol::socket socket) {
    return std::make_unique<SocketStream<asio::local::stream_protocol::socket>>(std::move(socket));
}

std::unique_ptr<ReadWrite> make_stream(asio::ip::tcp::socket socket) {
    return std::make_unique<SocketStream<asio::ip::tcp::socket>>(std::move(socket));
}

}  // namespace wirrow
