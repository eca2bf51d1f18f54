#include <vector>

#include "bundle_ids.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/device/deadline.hpp"
#include "gridlark/device/device_session.hpp"
#include "plist/base64.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

Response png_response(std::string bytes) { return content_response(http::status::ok, "image/png", std::move(bytes)); }

}  // namespace

// Holds the cache's write lock throughout. A connection that broke or ran out of time ends the
// loop: every further request on it would fail the same way, only later.
boost::asio::awaitable<void> fetch_missing_icons(AppState& state, const std::vector<std::string>& missing,
                                                 const std::function<void(std::size_t)>& fetched) {
    const auto ids = co_await get_device_ids(state);
    if (!ids) co_return;
    auto springboard = co_await get_springboard(state, ids->udid, ids->device_id);
    if (!springboard) co_return;

    auto cache = co_await state.icon_cache.write();
    for (std::size_t i = 0; i < missing.size(); ++i) {
        auto png = co_await with_deadline(springboard->get_icon_pngdata(missing[i]), state.deadlines.icon);
        if (png) (*cache)[missing[i]] = plist::base64_encode(*png);
        if (fetched) fetched(i + 1);
        if (!png && png.error().kind() == wirrow::ErrorKind::Socket) break;
    }
}

boost::asio::awaitable<Response> api_get_icons_batch(std::shared_ptr<AppState> state, const Request&, const RouteParams&) {
    const auto layout = co_await state->current_layout.read();
    if (!*layout) co_return error_response(err(http::status::bad_request, "no_device", "No layout loaded"));
    const BundleIds wanted = collect_bundle_ids(**layout);

    std::vector<std::string> missing;
    {
        const auto cache = co_await state->icon_cache.read();
        for (const auto& id : wanted)
            if (!cache->contains(id)) missing.push_back(id);
    }
    if (!missing.empty()) co_await fetch_missing_icons(*state, missing);

    json answer = json::object();
    {
        const auto cache = co_await state->icon_cache.read();
        for (const auto& id : wanted)
            if (const auto it = cache->find(id); it != cache->end()) answer[id] = it->second;
    }
    co_return json_response(answer);
}

boost::asio::awaitable<Response> api_get_icon(std::shared_ptr<AppState> state, const Request&, const RouteParams& params) {
    const auto param = params.find("bundle_id");
    const std::string bundle_id = param != params.end() ? param->second : std::string{};
    {
        const auto cache = co_await state->icon_cache.read();
        if (const auto it = cache->find(bundle_id); it != cache->end()) {
            auto bytes = plist::base64_decode(it->second);
            if (!bytes) co_return error_response(err(http::status::internal_server_error, "unknown", "Decode error: invalid base64 text"));
            co_return png_response(std::string(bytes->begin(), bytes->end()));
        }
    }

    const auto ids = co_await get_device_ids(*state);
    if (!ids) co_return error_response(ids.error());
    auto springboard = co_await get_springboard(*state, ids->udid, ids->device_id);
    if (!springboard)
        co_return error_response(err(http::status::internal_server_error, "device_comm", springboard.error().text));
    auto png = co_await with_deadline(springboard->get_icon_pngdata(bundle_id), state->deadlines.icon);
    if (!png) co_return error_response(err(http::status::not_found, "unknown", "Icon not found: " + png.error().message()));

    (*co_await state->icon_cache.write())[bundle_id] = plist::base64_encode(*png);
    co_return png_response(std::string(png->begin(), png->end()));
}

}  // namespace gridlark
