#include <boost/url/parse.hpp>

#include "backup_store.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/device/deadline.hpp"
#include "gridlark/device/device_session.hpp"
#include "json_body.hpp"
#include "plist_json.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

// Whether the query names `postpush`, with any value or none; nothing when it does not parse.
std::optional<bool> query_has_postpush(const Request& request) {
    const auto text = request.target();
    auto target = boost::urls::parse_origin_form(std::string_view(text.data(), text.size()));
    if (!target) return std::nullopt;
    for (const auto& param : target->params())
        if (param.key == "postpush") return true;
    return false;
}

}  // namespace

boost::asio::awaitable<Response> api_get_layout(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    const auto postpush = query_has_postpush(request);
    if (!postpush) co_return text_response(http::status::bad_request, "Failed to deserialize query string");

    const auto ids = co_await get_device_ids(*state);
    if (!ids) co_return error_response(ids.error());

    auto springboard = co_await get_springboard(*state, ids->udid, ids->device_id);
    if (!springboard) {
        *co_await state->device_udid.write() = std::nullopt;
        co_return error_response(err(http::status::internal_server_error, "device_comm", springboard.error().text));
    }

    const auto icon_state = co_await with_deadline(springboard->get_icon_state("2"), state->deadlines.icon_state);
    if (!icon_state) co_return error_response(err(http::status::internal_server_error, "layout_read", icon_state.error().message()));
    json raw = plist_to_json(*icon_state);

    if (!*postpush && !co_await has_original_backup(*state)) co_await save_backup(*state, "original", raw);
    co_await save_backup(*state, *postpush ? "applied" : "read", raw);

    if (!raw.is_array())
        co_return error_response(err(http::status::internal_server_error, "layout_read", "Unexpected icon_state format"));
    json answer = layout_response_body(raw);
    *co_await state->current_layout.write() = std::move(raw);
    co_return json_response(answer);
}

boost::asio::awaitable<Response> api_apply_layout(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    auto body = read_json_body(request);
    if (!body) co_return body.error();

    const auto ids = co_await get_device_ids(*state);
    if (!ids) co_return error_response(ids.error());

    const auto raw = body->is_object() ? body->find("raw") : body->end();
    if (!body->is_object() || raw == body->end())
        co_return error_response(err(http::status::bad_request, "layout_push", "Missing 'raw' field"));
    if (auto reason = unsendable_layout_reason(*raw, integers_beyond_64_bits(request.body(), "/raw")))
        co_return error_response(err(http::status::bad_request, "layout_push", std::move(*reason)));

    co_await save_backup(*state, "pre-push", *raw);
    plist::Value icon_state = json_to_plist_inner(*raw);

    auto springboard = co_await get_springboard(*state, ids->udid, ids->device_id);
    if (!springboard)
        co_return error_response(err(http::status::internal_server_error, "device_comm", springboard.error().text));
    const auto sent = co_await with_deadline(springboard->set_icon_state(std::move(icon_state)), state->deadlines.icon_state);
    if (!sent) co_return error_response(err(http::status::internal_server_error, "layout_push", sent.error().message()));

    *co_await state->current_layout.write() = *raw;
    co_return json_response(json{{"ok", true}});
}

}  // namespace gridlark
