#pragma once

#include <filesystem>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "gridlark/device/app_state.hpp"
#include "gridlark/http/responses.hpp"

namespace gridlark {

// Every handler takes the shared state, the request and the router's path parameters.
#define GRIDLARK_APP_ENDPOINT(name) \
    boost::asio::awaitable<Response> name(std::shared_ptr<AppState> state, const Request& request, const RouteParams& params)

GRIDLARK_APP_ENDPOINT(api_get_device);
GRIDLARK_APP_ENDPOINT(api_get_layout);
GRIDLARK_APP_ENDPOINT(api_apply_layout);
GRIDLARK_APP_ENDPOINT(api_fit_layout);
GRIDLARK_APP_ENDPOINT(api_get_icons_batch);
GRIDLARK_APP_ENDPOINT(api_get_icon);
GRIDLARK_APP_ENDPOINT(api_list_backups);
GRIDLARK_APP_ENDPOINT(api_restore_backup);
GRIDLARK_APP_ENDPOINT(api_clear_backups);
GRIDLARK_APP_ENDPOINT(api_open_url);

#undef GRIDLARK_APP_ENDPOINT

// <data dir>/backups: the backups of every phone.
std::filesystem::path backups_root(const std::filesystem::path& data_dir);

// For the start: removes what backup writes of an ended process left behind (their temporary
// files) in the backups folder and every phone folder inside it.
void remove_abandoned_backup_writes(const std::filesystem::path& data_dir);

}  // namespace gridlark
