#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plist/value.hpp"

namespace plist::detail {

void append_integer(std::string& out, Integer value);

// Decimal or "0x" hexadecimal with an optional sign, within the signed and unsigned 64-bit ranges.
// Surrounding whitespace is allowed.
std::optional<Integer> parse_integer(std::string_view text);

// Shortest text that reads back to the same double; "nan", "+infinity", "-infinity" as Apple spells them.
void append_real(std::string& out, double value);

// Also accepts "inf", "infinity" and "nan" in any case, with an optional sign.
std::optional<double> parse_real(std::string_view text);

std::string_view trim_whitespace(std::string_view text);

}  // namespace plist::detail
