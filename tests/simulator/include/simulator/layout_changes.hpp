#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "plist/value.hpp"

namespace sim {

// What a phone does to its home screen by itself: between the host's reads and writes (the
// user installs, deletes or moves an app on the phone), or to a layout it was sent (it leaves
// out what it cannot place, moves apps around).
enum class LayoutChange {
    AppInstalled,   // a new app, "New App <n>", after the last item of the last page
    AppDeleted,     // the last app that is not in a folder, from the last page holding one
    AppMoved,       // the first app of page 1 to the end of the last page
    WidgetDropped,  // the first widget of the first page holding one
    AppRenamed,     // the first app of page 1 gets " 2" added to its name (an app update)
    FolderRenamed,  // the first folder of the pages gets "Renamed" as its name
    PagesSwapped,   // pages 1 and 2 trade places
};

// "app-installed", "app-deleted", "app-moved", "widget-dropped", "app-renamed", "folder-renamed",
// "pages-swapped".
std::optional<LayoutChange> layout_change_named(std::string_view name);

// Changes `icon_state` (format version "2": the dock, then the pages) the way `change` says;
// the `n`th installed app gets a name, identifier and icon of its own, added to `icons`. A
// layout without what the change needs stays as it is.
void change_layout(plist::Value& icon_state, std::map<std::string, plist::Data>& icons, LayoutChange change, unsigned n);

}  // namespace sim
