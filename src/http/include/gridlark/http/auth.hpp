#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "gridlark/http/message.hpp"
#include "gridlark/http/router.hpp"

namespace gridlark {

// The API token every API request must carry as "Authorization: Bearer <token>".
struct AuthToken {
    std::string value;
};

// True when the request's first Authorization header is "Bearer " followed by exactly the
// token. The token is compared in constant time.
bool is_authorized(const AuthToken& token, const Request& request);

// Middleware: passes authorized requests on and rejects the rest with 401 and an empty body.
boost::asio::awaitable<Response> require_auth(const AuthToken& token, const Request& request, const Next& next);

}  // namespace gridlark
