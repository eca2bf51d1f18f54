#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "gridlark/http/message.hpp"

namespace gridlark {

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
