#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/system/error_code.hpp>

namespace wirrow {

namespace asio = boost::asio;

// A byte stream the library speaks over: a plain local or TCP socket, a TLS stream around another
// ReadWrite, or (in tests) an in-memory stream. It models Asio's AsyncReadStream and AsyncWriteStream,
// so composed operations (asio::async_read, asio::ssl::stream) work on it.
//
// Operations honour the cancellation slot of their completion handler where the underlying stream
// does; close() ends every pending operation with an error and leaves the stream unusable.
class ReadWrite {
public:
    using executor_type = asio::any_io_executor;
    using Handler = asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;

    virtual ~ReadWrite() = default;

    virtual executor_type get_executor() = 0;
    virtual void close() = 0;

    template <class MutableBufferSequence, class Token>
    auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
        return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](Handler handler, asio::mutable_buffer buffer) { start_read_some(buffer, std::move(handler)); },
            token, first_buffer<asio::mutable_buffer>(buffers));
    }

    template <class ConstBufferSequence, class Token>
    auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
        return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](Handler handler, asio::const_buffer buffer) { start_write_some(buffer, std::move(handler)); },
            token, first_buffer<asio::const_buffer>(buffers));
    }

protected:
    virtual void start_read_some(asio::mutable_buffer buffer, Handler handler) = 0;
    virtual void start_write_some(asio::const_buffer buffer, Handler handler) = 0;

private:
    // One buffer per call keeps the virtual interface small; composed operations loop anyway.
    template <class Buffer, class Sequence>
    static Buffer first_buffer(const Sequence& buffers) {
        for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
            Buffer buffer(*it);
            if (buffer.size() != 0) return buffer;
        }
        return Buffer{};
    }
};

std::unique_ptr<ReadWrite> make_stream(asio::local::stream_protocol::socket socket);
std::unique_ptr<ReadWrite> make_stream(asio::ip::tcp::socket socket);

}  // namespace wirrow
