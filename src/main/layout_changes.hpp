// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gridlark {

// What turns layout `before` into `after`, one line per item that was added, left out or moved
// ("Maps moved from Page 2 to the Dock"); empty when they hold every item in the same place.
// Items are told apart by their identifiers (a folder by its name); both must be `raw` arrays.
std::vector<std::string> describe_layout_changes(const nlohmann::json& before, const nlohmann::json& after);

}  // namespace gridlark
