/*
 * Converts between UTF-8 text and code points using the plist helpers, accepting invalid input
 * when decoding.
 */
#include "utf8.hpp"

#include "plist/utf8.hpp"

namespace gridlark {

std::vector<char32_t> decode_utf8_lossy(std::string_view text) {
    constexpr char32_t replacement = 0xFFFD;
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code_point = replacement;
        const std::size_t length = plist::decode_utf8(text, i, code_point);
        out.push_back(length == 0 ? replacement : code_point);
        // A length of 0 means nothing decodes here; stepping one byte keeps the loop advancing and
        // tries again at the next.
        i += length == 0 ? 1 : length;
    }
    return out;
}

std::string encode_utf8(const std::vector<char32_t>& code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) plist::append_utf8(out, c);
    return out;
}

}  // namespace gridlark
