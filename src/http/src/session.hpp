#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "body_budget.hpp"
#include "connection_deadlines.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/http/router.hpp"

namespace gridlark {

// Serves one connection: as HTTP/2 when it opens with the HTTP/2 connection preface (prior
// knowledge), as HTTP/1.x otherwise.
boost::asio::awaitable<void> run_session(boost::asio::ip::tcp::socket socket, std::shared_ptr<const Router> router,
                                         ConnectionLimits limits, std::shared_ptr<ConnectionDeadlines> deadlines,
                                         std::shared_ptr<BodyBudget> bodies);

}  // namespace gridlark
