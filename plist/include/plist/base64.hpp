#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plist/value.hpp"

namespace plist {

// RFC 4648, standard alphabet, with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Skips ASCII whitespace (line breaks included); padding is optional. Empty on any other
// character outside the alphabet or on a truncated final group.
std::optional<Data> base64_decode(std::string_view text);

}  // namespace plist
