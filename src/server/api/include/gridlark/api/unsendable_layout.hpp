#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gridlark {

// Why a layout cannot go to the phone as it is, or nothing when it can. The phone receives XML 1.0,
// which has no form at all for most control characters, U+FFFE and U+FFFF; a property list's
// integers hold 64 bits, and a real cannot stand for an integer. Only the first problem met is
// named, walking `raw` depth-first with object members in key order (each key before its value),
// at its JSON Pointer into `raw`. `wide_integers` holds the pointers of the integers too large for
// 64 bits, which only the JSON text shows (see integers_beyond_64_bits).
std::optional<std::string> unsendable_layout_reason(const nlohmann::json& raw,
                                                    const std::set<std::string>& wide_integers = {});

// The JSON Pointers, relative to `base` (a pointer into the document), of the integers written in
// `document` that no 64-bit integer holds. A parsed value keeps such a number only as the nearest
// double, indistinguishable from a real. `document` must be JSON that parses.
std::set<std::string> integers_beyond_64_bits(std::string_view document, std::string_view base);

}  // namespace gridlark
