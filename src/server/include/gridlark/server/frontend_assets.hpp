#pragma once

#include <span>

#include "gridlark/http/static_files.hpp"

namespace gridlark {

// Every front-end file, sorted by name in byte order. Generated at build time from src/frontend.
std::span<const StaticAsset> frontend_assets();

}  // namespace gridlark
