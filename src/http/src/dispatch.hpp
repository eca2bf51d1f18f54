#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "gridlark/http/router.hpp"

namespace gridlark {

// Whether `authority` (a Host header, an HTTP/2 :authority) names this server: 127.0.0.1 or
// localhost, in any case, with the port it listens on. A page of another site that a rebound
// DNS name leads here names that site instead.
bool is_own_authority(std::string_view authority, std::uint16_t port);
// The answer to a request addressed to another host: 421.
Response misdirected_response(std::uint16_t port);

// The one way into the router for every protocol: requests addressed to another host get 421,
// and an exception that escaped the handler becomes a 500 and a log line, so a fault in one
// request neither ends the connection without a word nor reaches the runtime.
boost::asio::awaitable<Reply> dispatch(const Router& router, const Request& request, std::uint16_t port);

// The same, owning what it needs, for a request that is answered while its connection goes on.
boost::asio::awaitable<Reply> dispatch_detached(std::shared_ptr<const Router> router, Request request, std::uint16_t port);

// Fits a routed response to the request it answers: Content-Length set, no body for HEAD.
template <class Body>
void fit_payload(http::response<Body>& response, http::verb method) {
    response.prepare_payload();
    if (method == http::verb::head) response.body() = {};  // Content-Length stays that of GET
}

}  // namespace gridlark
