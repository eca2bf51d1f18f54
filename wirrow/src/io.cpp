/*
 * Completes whole transfers over a stream that may move fewer bytes at a time. Failures come back
 * as error codes, because as_tuple keeps the awaited calls from throwing.
 */
#include "io.hpp"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace wirrow {

using boost::asio::as_tuple;
using boost::asio::use_awaitable;

boost::asio::awaitable<boost::system::error_code> read_exact(ReadWrite& stream, boost::asio::mutable_buffer buffer) {
    auto [error, transferred] = co_await boost::asio::async_read(stream, buffer, as_tuple(use_awaitable));
    if (!error && transferred != buffer.size()) error = boost::asio::error::eof;
    co_return error;
}

boost::asio::awaitable<boost::system::error_code> read_body(ReadWrite& stream, std::size_t size,
                                                            std::vector<std::uint8_t>& body) {
    constexpr std::size_t step = 1024 * 1024;
    body.clear();
    while (body.size() < size) {
        // A body of 2.5 MiB arrives in passes of 1, 1 and 0.5 MiB; a size of zero makes no pass
        // and succeeds. The buffer address is taken after resize(), which may move the storage. On
        // an error the last step may be only partly filled, so the caller must discard the body.
        const std::size_t start = body.size();
        body.resize(start + std::min(step, size - start));
        if (auto error = co_await read_exact(stream, boost::asio::buffer(body.data() + start, body.size() - start)))
            co_return error;
    }
    co_return boost::system::error_code{};
}

boost::asio::awaitable<boost::system::error_code> write_all(ReadWrite& stream, boost::asio::const_buffer buffer) {
    auto [error, transferred] = co_await boost::asio::async_write(stream, buffer, as_tuple(use_awaitable));
    if (!error && transferred != buffer.size()) error = boost::asio::error::broken_pipe;
    co_return error;
}

}  // namespace wirrow
