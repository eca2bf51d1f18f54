#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "body_budget.hpp"
#include "connection_deadlines.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/http/router.hpp"

namespace gridlark {

// Serves HTTP/1.x requests in turn, starting with the bytes already in `buffer`, until the
// client closes the connection, asks to close it, sends something that is not HTTP/1.x, or
// runs over a limit. `port` is the one the server listens on.
boost::asio::awaitable<void> serve_http1(boost::asio::ip::tcp::socket& socket, boost::beast::flat_buffer& buffer,
                                         ConnectionDeadlines::Watch& watch, const Router& router,
                                         const ConnectionLimits& limits, BodyBudget& bodies, std::uint16_t port);

}  // namespace gridlark
