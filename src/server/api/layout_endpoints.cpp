#include <boost/url/parse.hpp>

#include "backup_store.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_operations.hpp"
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

boost::asio::awaitable<ApiResult<json>> read_layout(AppState& state, LayoutRead kind) {
    const auto ids = co_await get_device_ids(state);
    if (!ids) co_return ids.error();

    auto springboard = co_await get_springboard(state, ids->udid, ids->device_id);
    if (!springboard) {
        *co_await state.device_udid.write() = std::nullopt;
        co_return err(http::status::internal_server_error, "device_comm", springboard.error().text);
    }

    const auto icon_state = co_await with_deadline(springboard->get_icon_state("2"), state.deadlines.icon_state);
    if (!icon_state) co_return err(http::status::internal_server_error, "layout_read", icon_state.error().message());
    json raw = plist_to_json(*icon_state);

    if (kind == LayoutRead::load && !co_await has_original_backup(state)) co_await save_backup(state, "original", raw);
    if (kind != LayoutRead::look) co_await save_backup(state, kind == LayoutRead::load ? "read" : "applied", raw);

    if (!raw.is_array()) co_return err(http::status::internal_server_error, "layout_read", "Unexpected icon_state format");
    if (kind != LayoutRead::look) *co_await state.current_layout.write() = raw;
    co_return ApiResult<json>{boost::system::in_place_value, std::move(raw)};
}

boost::asio::awaitable<ApiResult<void>> apply_layout(AppState& state, const DeviceIds& ids, const json& raw) {
    if (const auto reason = unsendable_layout_reason(raw))
        co_return err(http::status::bad_request, "layout_push", std::string(*reason));

    co_await save_backup(state, "pre-push", raw);
    plist::Value icon_state = json_to_plist_inner(raw);

    auto springboard = co_await get_springboard(state, ids.udid, ids.device_id);
    if (!springboard) co_return err(http::status::internal_server_error, "device_comm", springboard.error().text);
    const auto sent = co_await with_deadline(springboard->set_icon_state(std::move(icon_state)), state.deadlines.icon_state);
    if (!sent) co_return err(http::status::internal_server_error, "layout_push", sent.error().message());

    *co_await state.current_layout.write() = raw;
    co_return boost::system::result<void, ApiError>{};
}

boost::asio::awaitable<Response> api_get_layout(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    const auto postpush = query_has_postpush(request);
    if (!postpush) co_return text_response(http::status::bad_request, "Failed to deserialize query string");

    const auto raw = co_await read_layout(*state, *postpush ? LayoutRead::after_apply : LayoutRead::load);
    if (!raw) co_return error_response(raw.error());
    co_return json_response(layout_response_body(*raw));
}

boost::asio::awaitable<Response> api_apply_layout(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    auto body = read_json_body(request);
    if (!body) co_return body.error();

    const auto ids = co_await get_device_ids(*state);
    if (!ids) co_return error_response(ids.error());

    const auto raw = body->is_object() ? body->find("raw") : body->end();
    if (!body->is_object() || raw == body->end())
        co_return error_response(err(http::status::bad_request, "layout_push", "Missing 'raw' field"));

    const auto applied = co_await apply_layout(*state, *ids, *raw);
    if (!applied) co_return error_response(applied.error());
    co_return json_response(json{{"ok", true}});
}

}  // namespace gridlark
