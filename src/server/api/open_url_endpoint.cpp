#include "gridlark/api/api_error.hpp"
#include "gridlark/api/endpoints.hpp"
#include "json_body.hpp"

namespace gridlark {

namespace {

// Byte for byte and case-sensitive: nothing but web and mail addresses reaches the opener. A NUL
// would cut the launcher's argument short and open another address than the one checked.
bool has_allowed_scheme(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return false;
    return url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:");
}

}  // namespace

boost::asio::awaitable<Response> api_open_url(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    auto body = read_json_body(request);
    if (!body) co_return body.error();

    const auto url = body->is_object() ? body->find("url") : body->end();
    if (!body->is_object() || url == body->end() || !url->is_string())
        co_return error_response(err(http::status::bad_request, "open_url", "Missing 'url' field"));
    std::string address = url->get<std::string>();
    if (!has_allowed_scheme(address))
        co_return error_response(err(http::status::bad_request, "open_url", "Only http, https, and mailto URLs are allowed"));

    auto failure = co_await state->url_opener->open(std::move(address));
    if (failure) co_return error_response(err(http::status::internal_server_error, "open_url", std::move(*failure)));
    co_return json_response(nlohmann::json{{"ok", true}});
}

}  // namespace gridlark
