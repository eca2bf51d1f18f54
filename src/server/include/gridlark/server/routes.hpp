#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gridlark/device/app_state.hpp"
#include "gridlark/http/router.hpp"
#include "gridlark/updater/update_state.hpp"

namespace gridlark {

// The application's API: one line per endpoint, each handler bound to the state it works on.
std::vector<Route> api_routes(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update);

// The whole HTTP surface: every route of `api` behind require_auth, and the front-end files,
// without a token, for everything else.
Router build_router(const std::vector<Route>& api, std::string token);

}  // namespace gridlark
