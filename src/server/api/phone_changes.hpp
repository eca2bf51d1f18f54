#pragma once

#include <nlohmann/json.hpp>

namespace gridlark {

// What changed between two layouts (`raw` arrays) the phone reported, for a conflicting apply:
// {"added": [...], "removed": [...], "moved": [...]}.
// added and removed list apps: {"kind": "app", "id": icon key, "name": display name}.
// moved lists apps, folders and widgets whose place changed, then those that kept their page or
// folder but not their order against the others there (from and to the same place), with "from"
// and "to" places:
// {"page": index in raw, 0 the dock} and "folder": the folder's name for an app inside one.
// Items are told apart by icon key (apps), name (folders) and provider and identifier
// (widgets); entries that are not objects and apps without a key are left out.
nlohmann::json phone_changes(const nlohmann::json& before, const nlohmann::json& after);

}  // namespace gridlark
