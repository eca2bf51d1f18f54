#pragma once

#include <map>
#include <string>

#include <boost/beast/http.hpp>

namespace gridlark {

namespace http = boost::beast::http;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Path parameters captured by the router, percent-decoded ("bundle_id" -> "com.apple.Maps").
using RouteParams = std::map<std::string, std::string, std::less<>>;

// The JSON body of every failed API request; `code` is written before `detail`.
struct ErrorBody {
    std::string code;
    std::string detail;
};

struct ApiError {
    http::status status;
    ErrorBody body;
};

inline ApiError err(http::status status, std::string code, std::string detail) {
    return ApiError{status, ErrorBody{std::move(code), std::move(detail)}};
}

}  // namespace gridlark
