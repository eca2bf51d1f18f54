#pragma once

#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace gridlark {

using BundleIds = std::unordered_set<std::string>;

// Every icon a layout shows: the apps of the dock and the pages, of folders at any depth, the
// apps behind widgets and the widgets of stacks. Empty unless the layout is an array.
BundleIds collect_bundle_ids(const nlohmann::json& layout);
void collect_ids_from_item(const nlohmann::json& item, BundleIds& ids);

}  // namespace gridlark
