#pragma once

#include "plist/value.hpp"

namespace bench {

// A large home screen, the same on every run: a dock, 15 pages of apps, widgets and widget
// stacks, and folders spread over several folder pages; about 300 apps in all.
plist::Value make_icon_state();

}  // namespace bench
