#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gridlark {

// The version of a layout as the API hands it out: the SHA-256 of its compact JSON text as
// 64 lowercase hex digits. Objects keep their members sorted, so equal layouts share a version.
// Empty in the rare case OpenSSL cannot compute it.
std::string layout_version(const nlohmann::json& raw);

// Whether `text` has the form of a version (not whether any layout has it).
bool is_layout_version(std::string_view text);

}  // namespace gridlark
