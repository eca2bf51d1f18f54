#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "connection_deadlines.hpp"

namespace gridlark {

// Waits for the first byte of the next request, unless it is already buffered, as an idle
// connection that may be closed to make room. False when the connection ended first.
boost::asio::awaitable<bool> wait_for_request(boost::asio::ip::tcp::socket& socket, const boost::beast::flat_buffer& buffer,
                                              ConnectionDeadlines::Watch& watch, ConnectionDeadlines::clock::duration timeout);

// Closes after a last answer without losing it: closing a socket with unread input makes the
// kernel reset the connection, which can destroy the answer before the client reads it. So stop
// sending, then drain what the client still sends, within bounds (1 MiB, 2 seconds).
boost::asio::awaitable<void> close_gracefully(boost::asio::ip::tcp::socket& socket, ConnectionDeadlines::Watch& watch);

}  // namespace gridlark
