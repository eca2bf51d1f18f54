/*
 * Holds the two waits at the edges of a request: for its first byte, and for the client to finish
 * after a last answer. Both bound the wait through the connection's Watch, whose expiry shuts the
 * socket down and makes the pending read end.
 */
#include "connection_io.hpp"

#include <array>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace gridlark {

boost::asio::awaitable<bool> wait_for_request(boost::asio::ip::tcp::socket& socket, const boost::beast::flat_buffer& buffer,
                                              ConnectionDeadlines::Watch& watch, ConnectionDeadlines::clock::duration timeout) {
    if (buffer.size() > 0) co_return true;
    watch.expires_after(timeout);
    watch.set_idle(true);
    auto [error] = co_await socket.async_wait(boost::asio::ip::tcp::socket::wait_read,
                                              boost::asio::as_tuple(boost::asio::use_awaitable));
    // Cleared before the request is read, so close_longest_idle no longer picks this connection.
    // The idle deadline stays in force until the caller sets the next one.
    watch.set_idle(false);
    co_return !error;
}

boost::asio::awaitable<void> close_gracefully(boost::asio::ip::tcp::socket& socket, ConnectionDeadlines::Watch& watch) {
    boost::system::error_code ignored;
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    watch.set_idle(false);
    // Set once for the whole loop, so a client that trickles bytes cannot extend it.
    watch.expires_after(std::chrono::seconds{2});
    std::array<char, 4096> sink;
    for (std::size_t drained = 0; drained < 1024 * 1024;) {
        auto [error, n] = co_await socket.async_read_some(boost::asio::buffer(sink),
                                                          boost::asio::as_tuple(boost::asio::use_awaitable));
        if (error) break;
        drained += n;
    }
}

}  // namespace gridlark
