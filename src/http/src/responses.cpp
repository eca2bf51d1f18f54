/*
 * Builds whole HTTP/1.1 responses: each function sets status, content type and body, then lets
 * Beast derive the length header from that body. text_response and json_response end in
 * content_response, which moves a string into the message.
 */
#include "gridlark/http/responses.hpp"

#include <utility>

namespace gridlark {

Response content_response(http::status status, std::string_view content_type, std::string body) {
    Response response{status, 11};
    response.set(http::field::content_type, content_type);
    response.body() = std::move(body);
    // Needs the finished body, because the length header is computed from it here.
    response.prepare_payload();
    return response;
}

// The body is given only a pointer and a length, so keep the bytes alive until the response has
// been written.
StaticResponse borrowed_response(std::string_view content_type, std::string_view bytes) {
    StaticResponse response{http::status::ok, 11};
    response.set(http::field::content_type, content_type);
    response.body() = {bytes.data(), bytes.size()};
    response.prepare_payload();
    return response;
}

Response text_response(http::status status, std::string text) {
    return content_response(status, "text/plain; charset=utf-8", std::move(text));
}

Response json_response(http::status status, const nlohmann::json& body) {
    // Invalid UTF-8 inside a string is written as the replacement character; with the default
    // handler dump would throw instead. The indent of -1 gives one compact line.
    return content_response(status, "application/json",
                            body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Response json_response(const nlohmann::json& body) { return json_response(http::status::ok, body); }

}  // namespace gridlark
