#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plist/value.hpp"

namespace gridlark {

// The phone's property lists as the page and the backups see them. Objects come out with
// their members sorted; dates become RFC 3339 text, data becomes base64, UIDs become numbers,
// non-finite reals become null and integers outside the 64-bit ranges become 0.
nlohmann::json plist_to_json(const plist::Value& value);

// The way back. `key` is the dictionary key the value stands under (none at the top level and
// for array elements): only a string under "created_at", "expires_at" or "iconModDate" that
// reads as an RFC 3339 UTC date ("...T...Z", 20 bytes or more) becomes a date again. Null
// becomes the empty string.
plist::Value json_to_plist_inner(const nlohmann::json& value, std::optional<std::string_view> key = std::nullopt);

}  // namespace gridlark
