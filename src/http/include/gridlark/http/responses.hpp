#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gridlark/http/message.hpp"

// Every response the server makes comes from here: HTTP/1.1, its Content-Length set. The
// session fits the version and the connection header to the request it answers.
namespace gridlark {

// No body and no Content-Type: 401, 404, 405.
template <class Body = http::string_body>
http::response<Body> empty_response(http::status status) {
    http::response<Body> response{status, 11};
    response.prepare_payload();
    return response;
}

// `body` as it is, under the media type `content_type`.
Response content_response(http::status status, std::string_view content_type, std::string body);

// 200 with a body lent by `bytes`, which must outlive the response.
StaticResponse borrowed_response(std::string_view content_type, std::string_view bytes);

// Plain text, e.g. why a request cannot be taken as it is.
Response text_response(http::status status, std::string text);

Response json_response(http::status status, const nlohmann::json& body);
Response json_response(const nlohmann::json& body);

}  // namespace gridlark
