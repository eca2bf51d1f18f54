// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gridlark {

// What turns layout `before` into `after` (both `raw` arrays: the dock, then the pages), one
// line each, in the editor page's words: "Maps moved from Page 2 to the Dock", "Page 2 and
// Page 3 swapped", "Folder "Games" renamed to "Play"", "Widget "Weather" resized to 4×4".
// Empty when nothing changed. Apps are told apart by their identifiers, widgets by their app
// and widget identifiers, folders by the apps they share; odd entries are passed over.
std::vector<std::string> describe_layout_changes(const nlohmann::json& before, const nlohmann::json& after);

}  // namespace gridlark
