#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "body_budget.hpp"
#include "connection_deadlines.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/http/router.hpp"

namespace gridlark {

// Serves a connection that opened with the HTTP/2 preface, which `received` holds, until the
// client or the protocol ends it or it runs over a deadline. Requests are served concurrently.
boost::asio::awaitable<void> serve_http2(boost::asio::ip::tcp::socket& socket, boost::beast::flat_buffer& received,
                                         ConnectionDeadlines::Watch& watch, std::shared_ptr<const Router> router,
                                         const ConnectionLimits& limits, std::shared_ptr<BodyBudget> bodies,
                                         std::uint16_t port);

}  // namespace gridlark
