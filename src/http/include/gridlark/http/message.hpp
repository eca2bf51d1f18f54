#pragma once

#include <map>
#include <string>

#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>

namespace gridlark {

namespace http = boost::beast::http;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
// A response whose body is a view of bytes that outlive it: files compiled into the program,
// sent without a copy.
using StaticResponse = http::response<http::span_body<const char>>;

// Path parameters captured by the router, percent-decoded ("bundle_id" -> "com.apple.Maps").
using RouteParams = std::map<std::string, std::string, std::less<>>;

}  // namespace gridlark
