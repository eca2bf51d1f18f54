#pragma once

#include <cstddef>

#include "plist/value.hpp"

namespace bench {

// A large home screen, the same on every run, shaped like a real phone's: a dock and 15 pages of
// about 300 apps in all (dictionaries of short strings, a date and now and then an integer),
// folders over several folder pages, web clips, widgets and widget stacks, a few of which carry
// a small configuration blob.
plist::Value make_icon_state();

struct Composition {
    std::size_t nodes = 0;       // every value, containers included; dictionary keys not counted
    std::size_t apps = 0;        // dictionaries whose "iconType" is "app"
    std::size_t data_bytes = 0;  // payload of all data values
};

Composition composition_of(const plist::Value& value);

}  // namespace bench
