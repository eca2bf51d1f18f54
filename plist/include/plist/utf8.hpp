#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plist {

// Decodes the UTF-8 sequence at `text[pos]`; returns its length, or 0 when it is invalid
// (truncated, overlong, a surrogate, or beyond U+10FFFF).
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& code_point);

void append_utf8(std::string& out, char32_t code_point);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The code points of `text`; every byte that starts no valid UTF-8 sequence becomes one U+FFFD.
std::vector<char32_t> decode_utf8_lossy(std::string_view text);

// `text` with invalid UTF-8 replaced as decode_utf8_lossy does.
std::string utf8_lossy(std::string_view text);

}  // namespace plist
