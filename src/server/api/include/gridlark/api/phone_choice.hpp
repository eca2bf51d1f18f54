// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/device/app_state.hpp"
#include "gridlark/http/router.hpp"

// Several phones: which are attached, and which one a request acts on.
namespace gridlark {

using AppEndpoint = std::function<boost::asio::awaitable<Response>(std::shared_ptr<AppState>, const Request&, const RouteParams&)>;

// Binds the app's state to a device endpoint. A request whose query names a phone (`udid`) acts
// on that phone's own state, checked first; one that names none acts on the first phone on USB,
// as with a single phone. A phone that is not attached by USB gets 404 "device_not_found" with
// the list of attached phones, and its request goes no further.
Handler with_chosen_phone(std::shared_ptr<AppState> app, AppEndpoint handler);

// Every phone attached by USB, in the daemon's order: {backupFolder, connection, name, trusted,
// udid}, name null when unknown, backupFolder the name of its folder of backups. Phones already trusted cost one daemon round trip; others are asked.
boost::asio::awaitable<nlohmann::json> attached_phones(AppState& app);

// GET /api/devices: the attached phones as above.
boost::asio::awaitable<Response> api_list_devices(std::shared_ptr<AppState> state, const Request&, const RouteParams&);

}  // namespace gridlark
