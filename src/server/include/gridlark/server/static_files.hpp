#pragma once

#include <span>
#include <string_view>

#include "gridlark/http.hpp"
#include "gridlark/server/frontend_assets.hpp"
#include "gridlark/server/router.hpp"

namespace gridlark {

// The media type for a file name, from the extension of its last path segment (compared
// case-insensitively); "application/octet-stream" for no extension or an unknown one.
std::string_view media_type_for(std::string_view name);

// Binary search over a table sorted by name in byte order; nullptr when absent.
const FrontendAsset* find_asset(std::span<const FrontendAsset> assets, std::string_view name);

// Answers any request target with a file of `assets`: the target's path without its query
// and leading slashes, "index.html" when that is empty, `\` read as `/`. An unknown name
// gets index.html; only a table without index.html gives 404.
// The response's body is a view into `assets`.
StaticResponse serve_frontend(std::span<const FrontendAsset> assets, std::string_view target);

// The router's fallback: serve_frontend over the files compiled into the program.
StaticResponse serve_frontend(std::string_view target);

}  // namespace gridlark
