/*
 * Serves app icons from a cache in the shared state, asking the phone for those it lacks. The
 * batch request takes its identifiers from the current layout, has fetch_missing_icons fill the
 * gaps, then answers from the cache in base64. The single request looks up or fetches one icon and
 * answers PNG bytes, so it decodes what the cache holds.
 */
#include <optional>
#include <vector>

#include <spdlog/spdlog.h>

#include "gridlark/api/bundle_ids.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/device/deadline.hpp"
#include "gridlark/device/device_session.hpp"
#include "plist/base64.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

Response png_response(std::string bytes) { return content_response(http::status::ok, "image/png", std::move(bytes)); }

// An app icon is a few kilobytes; a phone that sends more than this is not believed.
constexpr std::size_t max_icon_bytes = 1024 * 1024;

// The icon's PNG when it is of a believable size; a larger one is logged and dropped.
std::optional<plist::Data> believable_icon(const std::string& bundle_id, plist::Data png) {
    // The limit itself still passes: 1048576 bytes are kept, 1048577 are refused.
    if (png.size() <= max_icon_bytes) return png;
    spdlog::warn("Icon refused: {} sent {} bytes, more than {}", bundle_id, png.size(), max_icon_bytes);
    return std::nullopt;
}

}  // namespace

// Holds the cache's write lock throughout. A connection that broke or ran out of time ends the
// loop: every further request on it would fail the same way, only later.
boost::asio::awaitable<void> fetch_missing_icons(AppState& state, const std::vector<std::string>& missing,
                                                 const std::function<void(std::size_t)>& fetched) {
    const auto ids = co_await get_device_ids(state);
    // Without a phone nothing is fetched and nothing reported; the batch then answers with the
    // icons it already has.
    if (!ids) co_return;
    auto springboard = co_await get_springboard(state, ids->udid, ids->device_id);
    if (!springboard) co_return;

    auto cache = co_await state.icon_cache.write();
    for (std::size_t i = 0; i < missing.size(); ++i) {
        auto png = co_await with_deadline(springboard->get_icon_pngdata(missing[i]), state.deadlines.icon);
        if (png)
            if (const auto icon = believable_icon(missing[i], std::move(*png))) cache->insert(missing[i], plist::base64_encode(*icon));
        // Counts requests made, not icons gained: a failed or refused icon moves the number on as
        // well, and so does the one that ends the loop.
        if (fetched) fetched(i + 1);
        // Other errors cost only the icon concerned, and the loop goes on.
        if (!png && png.error().kind() == wirrow::ErrorKind::Socket) break;
    }
}

boost::asio::awaitable<Response> api_get_icons_batch(std::shared_ptr<AppState> state, const Request&, const RouteParams&) {
    // Held to the end of the request, so the layout is not replaced while its icons are fetched.
    const auto layout = co_await state->current_layout.read();
    if (!*layout) co_return error_response(err(http::status::bad_request, "no_device", "No layout loaded"));
    const BundleIds wanted = collect_bundle_ids(**layout);

    // Filled in a block of its own, so the write lock is released before fetch_missing_icons takes
    // it again.
    std::vector<std::string> missing;
    {
        // The layout's icons count as used now, so that fetching the missing ones drops others.
        const auto cache = co_await state->icon_cache.write();
        for (const auto& id : wanted)
            if (!cache->use(id)) missing.push_back(id);
    }
    if (!missing.empty()) co_await fetch_missing_icons(*state, missing);

    json answer = json::object();
    {
        // An identifier whose icon could not be had is simply absent from the answer.
        const auto cache = co_await state->icon_cache.read();
        for (const auto& id : wanted)
            if (const std::string* icon = cache->find(id)) answer[id] = *icon;
    }
    co_return json_response(answer);
}

boost::asio::awaitable<Response> api_get_icon(std::shared_ptr<AppState> state, const Request&, const RouteParams& params) {
    const auto param = params.find("bundle_id");
    const std::string bundle_id = param != params.end() ? param->second : std::string{};
    {
        // A write lock even for a lookup, since use also records the icon as used. It ends with
        // the block, before the slow exchange with the phone.
        const auto cache = co_await state->icon_cache.write();
        if (const std::string* icon = cache->use(bundle_id)) {
            auto bytes = plist::base64_decode(*icon);
            if (!bytes) co_return error_response(err(http::status::internal_server_error, "unknown", "Decode error: invalid base64 text"));
            co_return png_response(std::string(bytes->begin(), bytes->end()));
        }
    }

    const auto ids = co_await get_device_ids(*state);
    if (!ids) co_return error_response(api_error(ids.error()));
    auto springboard = co_await get_springboard(*state, ids->udid, ids->device_id);
    if (!springboard)
        co_return error_response(err(http::status::internal_server_error, "device_comm", springboard.error().text));
    auto png = co_await with_deadline(springboard->get_icon_pngdata(bundle_id), state->deadlines.icon);
    // Any failure of the request is answered as 404, a missed deadline included.
    if (!png) co_return error_response(err(http::status::not_found, "unknown", "Icon not found: " + png.error().message()));
    const auto icon = believable_icon(bundle_id, std::move(*png));
    if (!icon) co_return error_response(err(http::status::not_found, "unknown", "Icon not found: the iPhone sent more than 1 MiB"));

    (co_await state->icon_cache.write())->insert(bundle_id, plist::base64_encode(*icon));
    co_return png_response(std::string(icon->begin(), icon->end()));
}

}  // namespace gridlark
