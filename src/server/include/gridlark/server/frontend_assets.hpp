#pragma once

#include <span>
#include <string_view>

namespace gridlark {

// One file of the page, compiled into the program.
struct FrontendAsset {
    std::string_view name;   // relative path with `/` separators, e.g. "app.js"
    std::string_view bytes;
};

// Every front-end file, sorted by name in byte order. Generated at build time from src/frontend.
std::span<const FrontendAsset> frontend_assets();

}  // namespace gridlark
