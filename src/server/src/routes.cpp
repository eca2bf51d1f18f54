#include "gridlark/server/routes.hpp"

#include "gridlark/api/api_error.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/phone_choice.hpp"
#include "gridlark/http/auth.hpp"
#include "gridlark/http/request_target.hpp"
#include "gridlark/server/frontend_assets.hpp"
#include "gridlark/updater/endpoints.hpp"

namespace gridlark {
namespace {

// "/api" or a path below it, in origin form or in absolute form ("http://host/api/...").
bool is_api_target(std::string_view target) {
    if (const std::size_t scheme = target.find("://"); scheme != std::string_view::npos && !target.starts_with('/')) {
        const std::size_t path = target.find('/', scheme + 3);
        target = path == std::string_view::npos ? std::string_view{} : target.substr(path);
    }
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    return path == "/api" || path.starts_with("/api/");
}

}  // namespace

std::vector<Route> api_routes(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update) {
    using http::verb;
    return {
        {verb::get, "/api/devices", with_state(app, api_list_devices)},
        {verb::get, "/api/device", with_chosen_phone(app, api_get_device)},
        {verb::get, "/api/layout", with_chosen_phone(app, api_get_layout)},
        {verb::post, "/api/layout/apply", with_chosen_phone(app, api_apply_layout)},
        {verb::post, "/api/layout/fit", with_chosen_phone(app, api_fit_layout)},
        {verb::get, "/api/icons/batch", with_chosen_phone(app, api_get_icons_batch)},
        {verb::get, "/api/icon/{bundle_id}", with_chosen_phone(app, api_get_icon)},
        {verb::get, "/api/backups", with_state(app, api_list_backups)},
        {verb::post, "/api/backups/restore", with_chosen_phone(app, api_restore_backup)},
        {verb::post, "/api/backups/clear", with_chosen_phone(app, api_clear_backups)},
        {verb::post, "/api/open-url", with_state(app, api_open_url)},
        {verb::get, "/api/update/status", with_state(update, api_update_status)},
        {verb::post, "/api/update/install", with_state(update, api_update_install)},
    };
}

Router build_router(const std::vector<Route>& api, std::string token) {
    Router router{api};
    router
        .layer([auth = AuthToken{std::move(token)}](const Request& request, const Next& next) {
            return require_auth(auth, request, next);
        })
        // Added after the layer, so the page and its files load without a token, as plain
        // navigation in the window cannot send one.
        .fallback([](const Request& request) -> boost::asio::awaitable<Reply> {
            // No route matches a target that does not parse; under /api/ that is a bad request,
            // elsewhere the page's files are looked up by the path as written.
            if (is_api_target(request.target()) && !parse_request_target(request.target()))
                co_return text_response(http::status::bad_request, "Invalid URL: malformed percent-encoding");
            co_return serve_static(frontend_assets(), request.target());
        })
        .on_failure([](std::string what) {
            return error_response(err(http::status::internal_server_error, "unknown", std::move(what)));
        });
    return router;
}

}  // namespace gridlark
