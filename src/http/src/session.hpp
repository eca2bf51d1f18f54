#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "connection_deadlines.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/http/router.hpp"

namespace gridlark {

// Serves the requests of one connection in turn until the client closes it, asks to close
// it, sends something that is not HTTP, or runs over a limit.
boost::asio::awaitable<void> run_session(boost::asio::ip::tcp::socket socket, std::shared_ptr<const Router> router,
                                         ConnectionLimits limits, std::shared_ptr<ConnectionDeadlines> deadlines);

}  // namespace gridlark
