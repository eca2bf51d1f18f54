#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "plist/value.hpp"

namespace sim {

// A home screen as SpringBoard reports it in format version "2": element 0 the
// dock, elements 1..n the pages; plus the icon of every app it mentions.
struct Layout {
    plist::Value icon_state;
    std::map<std::string, plist::Data> icons;
};

// Dock with three apps and one page with a few apps and a folder.
const Layout& small_layout();

// 15 pages, about 300 apps with distinct icons, folders spanning several folder
// pages, widgets of every size and a widget stack.
const Layout& large_layout();

// A square PNG image of one colour (8-bit RGB, uncompressed deflate blocks).
plist::Data solid_png(std::array<std::uint8_t, 3> rgb, unsigned size = 8);

}  // namespace sim
