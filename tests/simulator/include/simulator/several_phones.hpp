#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "plist/value.hpp"
#include "simulator/layouts.hpp"

namespace sim {

// One of several phones to try at once: a name, a UDID and a home screen of its own.
struct DemoPhone {
    std::string name;
    std::string udid;
    Layout layout;
};

// Phone 0 has the large layout; every later one shares most of its apps, lacks some (a different
// few each) and has a page of apps only it holds.
DemoPhone demo_phone(std::size_t index);

// The apps `icon_state` holds, by bundle identifier (or display identifier for a web clip),
// folders included.
std::set<std::string> apps_of(const plist::Value& icon_state);

// `icon_state` with only what a phone holding `installed` can place: other apps, widgets of other
// apps and folders left empty are dropped.
plist::Value keep_installed(const plist::Value& icon_state, const std::set<std::string>& installed);

}  // namespace sim
