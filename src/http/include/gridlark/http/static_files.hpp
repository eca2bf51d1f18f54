#pragma once

#include <span>
#include <string_view>

#include "gridlark/http/router.hpp"

namespace gridlark {

// One file served as it is, e.g. compiled into the program.
struct StaticAsset {
    std::string_view name;   // relative path with `/` separators, e.g. "main.js"
    std::string_view bytes;
};

// The media type for a file name, from the extension of its last path segment (compared
// case-insensitively); "application/octet-stream" for no extension or an unknown one.
std::string_view media_type_for(std::string_view name);

// Binary search over a table sorted by name in byte order; nullptr when absent.
const StaticAsset* find_asset(std::span<const StaticAsset> assets, std::string_view name);

// Answers any request target with a file of `assets`: the target's path without its query
// and leading slashes, "index.html" when that is empty, `\` read as `/`. An unknown name
// gets index.html; only a table without index.html gives 404.
// The response's body is a view into `assets`.
StaticResponse serve_static(std::span<const StaticAsset> assets, std::string_view target);

}  // namespace gridlark
