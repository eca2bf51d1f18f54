#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "gridlark/device/app_state.hpp"
#include "gridlark/http/responses.hpp"
#include "gridlark/http/router.hpp"
#include "gridlark/updater/update_state.hpp"

namespace gridlark {

template <class State>
using StateHandler = boost::asio::awaitable<Response> (*)(std::shared_ptr<State>, const Request&, const RouteParams&);

// The handler behind each API route; the defaults are the application's endpoints.
struct ApiHandlers {
    StateHandler<AppState> get_device;
    StateHandler<AppState> get_layout;
    StateHandler<AppState> apply_layout;
    StateHandler<AppState> get_icons_batch;
    StateHandler<AppState> get_icon;
    StateHandler<AppState> list_backups;
    StateHandler<AppState> restore_backup;
    StateHandler<AppState> clear_backups;
    StateHandler<AppState> open_url;
    StateHandler<UpdateState> update_status;
    StateHandler<UpdateState> update_install;

    static ApiHandlers endpoints();
};

// The whole HTTP surface: every API route behind require_auth, and the front-end files,
// without a token, for everything else.
Router build_router(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update, std::string token,
                    const ApiHandlers& handlers = ApiHandlers::endpoints());

}  // namespace gridlark
