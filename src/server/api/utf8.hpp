#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gridlark {

// The code points of `text`; every byte that starts no valid UTF-8 sequence becomes one U+FFFD.
std::vector<char32_t> decode_utf8_lossy(std::string_view text);
std::string encode_utf8(const std::vector<char32_t>& code_points);

// `text` with invalid UTF-8 replaced by U+FFFD.
inline std::string utf8_lossy(std::string_view text) { return encode_utf8(decode_utf8_lossy(text)); }

}  // namespace gridlark
