#pragma once

#include <map>
#include <string>

#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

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

inline Response json_response(http::status status, const nlohmann::json& body) {
    Response response{status, 11};
    response.set(http::field::content_type, "application/json");
    response.body() = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    response.prepare_payload();
    return response;
}

inline Response json_response(const nlohmann::json& body) { return json_response(http::status::ok, body); }

// The plain-text answer to a request that cannot be taken as it is.
inline Response plain_rejection(http::status status, std::string reason) {
    Response response{status, 11};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::move(reason);
    response.prepare_payload();
    return response;
}

inline Response error_response(const ApiError& error) {
    // Built by hand: nlohmann objects sort their members, and "code" < "detail" anyway,
    // but the order is part of the contract, so it is not left to chance.
    nlohmann::ordered_json body;
    body["code"] = error.body.code;
    body["detail"] = error.body.detail;
    Response response{error.status, 11};
    response.set(http::field::content_type, "application/json");
    response.body() = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    response.prepare_payload();
    return response;
}

}  // namespace gridlark
