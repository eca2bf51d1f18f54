#include "gridlark/server/routes.hpp"

#include "gridlark/api/endpoints.hpp"
#include "gridlark/http/auth.hpp"
#include "gridlark/http/static_files.hpp"
#include "gridlark/server/frontend_assets.hpp"
#include "gridlark/updater/endpoints.hpp"
#include "gridlark/http/request_target.hpp"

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

ApiHandlers ApiHandlers::endpoints() {
    return {
        .get_device = api_get_device,
        .get_layout = api_get_layout,
        .apply_layout = api_apply_layout,
        .get_icons_batch = api_get_icons_batch,
        .get_icon = api_get_icon,
        .list_backups = api_list_backups,
        .restore_backup = api_restore_backup,
        .clear_backups = api_clear_backups,
        .open_url = api_open_url,
        .update_status = api_update_status,
        .update_install = api_update_install,
    };
}

Router build_router(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update, std::string token,
                    const ApiHandlers& handlers) {
    using http::verb;
    Router app_routes;
    app_routes.route(verb::get, "/api/device", with_state(app, handlers.get_device))
        .route(verb::get, "/api/layout", with_state(app, handlers.get_layout))
        .route(verb::post, "/api/layout/apply", with_state(app, handlers.apply_layout))
        .route(verb::get, "/api/icons/batch", with_state(app, handlers.get_icons_batch))
        .route(verb::get, "/api/icon/{bundle_id}", with_state(app, handlers.get_icon))
        .route(verb::get, "/api/backups", with_state(app, handlers.list_backups))
        .route(verb::post, "/api/backups/restore", with_state(app, handlers.restore_backup))
        .route(verb::post, "/api/backups/clear", with_state(app, handlers.clear_backups))
        .route(verb::post, "/api/open-url", with_state(app, handlers.open_url));

    Router update_routes;
    update_routes.route(verb::get, "/api/update/status", with_state(update, handlers.update_status))
        .route(verb::post, "/api/update/install", with_state(update, handlers.update_install));

    Router router;
    router.merge(std::move(app_routes))
        .merge(std::move(update_routes))
        .layer([auth = AuthToken{std::move(token)}](const Request& request, const Next& next) {
            return require_auth(auth, request, next);
        })
        // Added after the layer, so the page and its files load without a token, as plain
        // navigation in the window cannot send one.
        .fallback([](const Request& request) -> boost::asio::awaitable<Reply> {
            // No route matches a target that does not parse; under /api/ that is a bad request,
            // elsewhere the page's files are looked up by the path as written.
            if (is_api_target(request.target()) && !parse_request_target(request.target()))
                co_return plain_rejection(http::status::bad_request, "Invalid URL: malformed percent-encoding");
            co_return serve_static(frontend_assets(), request.target());
        });
    return router;
}

}  // namespace gridlark
