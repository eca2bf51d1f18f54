#include <boost/url/parse.hpp>

#include "gridlark/api/backup_store.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/api/layout_version.hpp"
#include "gridlark/api/unsendable_layout.hpp"
#include "gridlark/device/deadline.hpp"
#include "gridlark/device/device_session.hpp"
#include "json_body.hpp"
#include "gridlark/plist_json.hpp"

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

// The layout answer with the version of its `raw`.
json versioned_layout_body(const json& raw, const std::string& version) {
    json body = layout_response_body(raw);
    body["version"] = version;
    return body;
}

}  // namespace

json layout_response_body(const json& raw) {
    json pages = json::array();
    for (std::size_t i = 1; i < raw.size(); ++i) pages.push_back(raw[i]);
    return json{{"dock", raw.empty() ? json::array() : raw[0]}, {"pages", std::move(pages)}, {"raw", raw}};
}

boost::asio::awaitable<ApiResult<json>> read_layout(AppState& state, LayoutRead kind) {
    const auto ids = co_await get_device_ids(state);
    if (!ids) co_return api_error(ids.error());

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

boost::asio::awaitable<ApiResult<std::optional<PhoneLayout>>> apply_layout(AppState& state, const DeviceIds& ids,
                                                                          const json& raw,
                                                                          const std::optional<std::string>& base,
                                                                          const std::set<std::string>& wide_integers) {
    if (const auto reason = unsendable_layout_reason(raw, wide_integers))
        co_return err(http::status::bad_request, "layout_push", std::move(*reason));

    // Another apply to this phone finishes first; its write then fails this one's base check.
    const auto one_at_a_time = co_await state.phone_locks->lock(ids.udid);
    co_await save_backup(state, "pre-push", raw);
    plist::Value icon_state = json_to_plist_inner(raw);

    auto springboard = co_await get_springboard(state, ids.udid, ids.device_id);
    if (!springboard) co_return err(http::status::internal_server_error, "device_comm", springboard.error().text);

    // Whatever the phone holds is kept before it is replaced, and checked against the base.
    const auto held = co_await with_deadline(springboard->get_icon_state("2"), state.deadlines.icon_state);
    if (!held) co_return err(http::status::internal_server_error, "layout_read", held.error().message());
    json phone_raw = plist_to_json(*held);
    co_await save_backup(state, "replaced", phone_raw);
    if (!phone_raw.is_array()) co_return err(http::status::internal_server_error, "layout_read", "Unexpected icon_state format");
    std::string phone_version = layout_version(phone_raw);

    if (base && *base != phone_version) {
        *co_await state.current_layout.write() = phone_raw;
        co_return std::optional<PhoneLayout>{PhoneLayout{std::move(phone_raw), std::move(phone_version)}};
    }

    const auto sent = co_await with_deadline(springboard->set_icon_state(std::move(icon_state)), state.deadlines.icon_state);
    if (!sent) co_return err(http::status::internal_server_error, "layout_push", sent.error().message());

    *co_await state.current_layout.write() = raw;
    co_return std::optional<PhoneLayout>{};
}

boost::asio::awaitable<Response> api_get_layout(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    const auto postpush = query_has_postpush(request);
    if (!postpush) co_return text_response(http::status::bad_request, "Failed to deserialize query string");

    auto raw = co_await read_layout(*state, *postpush ? LayoutRead::after_apply : LayoutRead::load);
    if (!raw) co_return error_response(raw.error());
    const std::string version = layout_version(*raw);
    json body = versioned_layout_body(*raw, version);
    if (state->phone_udid) body["udid"] = *state->phone_udid;  // the phone the request chose
    Response answer = json_response(body);
    answer.set(http::field::etag, "\"" + version + "\"");
    co_return answer;
}

boost::asio::awaitable<Response> api_apply_layout(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    auto body = read_json_body(request);
    if (!body) co_return body.error();

    const auto ids = co_await get_device_ids(*state);
    if (!ids) co_return error_response(api_error(ids.error()));

    const auto raw = body->is_object() ? body->find("raw") : body->end();
    if (!body->is_object() || raw == body->end())
        co_return error_response(err(http::status::bad_request, "layout_push", "Missing 'raw' field"));
    // Depth first, over the whole body: the scan of its text for wide integers comes with the apply.
    if (nested_deeper_than(*body, max_json_depth + 1))
        co_return error_response(err(http::status::bad_request, "layout_push", std::string(layout_too_deep_text)));
    // The version of the layout the edits started from, when the caller names one.
    const auto base = body->find("base");
    std::optional<std::string> base_version;
    if (base != body->end()) {
        if (!(base->is_string() && is_layout_version(base->get_ref<const std::string&>())))
            co_return error_response(err(http::status::bad_request, "layout_push", "Invalid 'base' field"));
        base_version = base->get<std::string>();
    }
    // The phone the edits were read from or fitted to, when the caller names it: another phone's
    // layout would lose that phone's apps.
    if (const auto base_udid = body->find("baseUdid"); base_udid != body->end() && *base_udid != ids->udid)
        co_return error_response(err(http::status::conflict, "other_phone",
                                     "This layout is from another iPhone: fit it to this one first"));

    auto applied = co_await apply_layout(*state, *ids, *raw, base_version, integers_beyond_64_bits(request.body(), "/raw"));
    if (!applied) co_return error_response(applied.error());
    if (auto& phone = *applied) {
        // Nothing was sent. The answer carries what the phone holds now, so the caller can merge.
        const json conflict{{"code", "layout_changed"},
                            {"detail", "The iPhone's home screen changed since it was loaded"},
                            {"layout", versioned_layout_body(phone->raw, phone->version)}};
        co_return json_response(http::status::conflict, conflict);
    }
    // The version of what was sent, the base of the next apply when it cannot be read back.
    co_return json_response(json{{"ok", true}, {"version", layout_version(*raw)}});
}

}  // namespace gridlark
