// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/device/app_state.hpp"

namespace gridlark {

// Writes layout `raw` to one phone, as `layout apply FILE` and `backups restore NAME` do: refuses
// it when it breaks the home screen's limits, selects the phone (`udid`, see select_phone), fits
// the layout to it and tells what the fit left out or kept. Then writes it with its backups,
// reads it back and tells what the phone changed; a dry run instead tells what would change and
// writes nothing. `what` (the file or backup) names the layout in messages. Answers the exit status.
boost::asio::awaitable<int> apply_to_chosen_phone(AppState& state, const std::optional<std::string>& udid,
                                                  const nlohmann::json& raw, const std::string& what, bool dry_run);

}  // namespace gridlark
