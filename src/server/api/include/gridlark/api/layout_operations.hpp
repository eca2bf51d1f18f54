// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/device/app_state.hpp"
#include "gridlark/device/device_session.hpp"
#include "gridlark/api/api_error.hpp"

// What the layout, backup and icon endpoints do, as functions the window's API and the command
// line share. Each failure is the API error the endpoint answers with.
namespace gridlark {

// The layout answer: dock = element 0 (or []), pages = the rest, raw = the whole array.
nlohmann::json layout_response_body(const nlohmann::json& raw);

// Which backups a layout read takes: a load takes "original" (when the phone's folder has none)
// and "read"; the read after an apply takes "applied"; a look at the phone takes none and leaves
// the current layout alone.
enum class LayoutRead { load, after_apply, look };

// Reads the selected phone's layout, backs it up as `kind` says, remembers it as the current
// layout and answers its `raw` array.
boost::asio::awaitable<ApiResult<nlohmann::json>> read_layout(AppState& state, LayoutRead kind);

// A layout as the phone holds it, with its version.
struct PhoneLayout {
    nlohmann::json raw;
    std::string version;
};

// Backs up `raw` ("pre-push"), reads what the phone `ids` holds and backs that up ("replaced"),
// then writes `raw` and remembers it as the current layout. When `base` names another version
// than the phone's, nothing is written and the answer is the phone's layout, which becomes the
// current one. A layout the phone cannot receive (see unsendable_layout_reason, which gets
// `wide_integers`) is refused first, with nothing written anywhere.
boost::asio::awaitable<ApiResult<std::optional<PhoneLayout>>> apply_layout(
    AppState& state, const DeviceIds& ids, const nlohmann::json& raw,
    const std::optional<std::string>& base = std::nullopt, const std::set<std::string>& wide_integers = {});

// The layout (`raw` array) of the backup `filename` in the phone folder `device` (the backups
// folder itself when empty), made the current layout. Nothing is written anywhere.
boost::asio::awaitable<ApiResult<nlohmann::json>> restore_backup(AppState& state, const std::string& device,
                                                                 const std::string& filename);

// Fetches the icons of `bundle_ids` that are not cached yet from the selected phone, one after
// another over one connection, into the icon cache; `fetched` is told after each attempt. A
// phone that cannot be reached, or a connection that breaks, leaves the rest out.
boost::asio::awaitable<void> fetch_missing_icons(AppState& state, const std::vector<std::string>& bundle_ids,
                                                 const std::function<void(std::size_t attempted)>& fetched = {});

}  // namespace gridlark
