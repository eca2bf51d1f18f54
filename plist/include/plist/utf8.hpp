#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plist {

// Decodes the UTF-8 sequence at `text[pos]`; returns its length, or 0 when it is invalid
// (truncated, overlong, a surrogate, or beyond U+10FFFF).
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& code_point);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace plist
