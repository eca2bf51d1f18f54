// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal_text.hpp"

#include <cstdio>

#include "plist/utf8.hpp"

namespace gridlark {

namespace {

void append_escaped(std::string& out, unsigned value) {
    char escaped[8];
    // Callers pass at most 0xFF, so four characters and the terminator fit.
    std::snprintf(escaped, sizeof escaped, "\\x%02x", value);
    out += escaped;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string terminal_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = plist::decode_utf8(text, i, c);
        // Length 0 means no valid sequence starts here: one byte is escaped and decoding resumes
        // at the next. U+009B, stored as C2 9B, decodes as a whole and gives a single "\x9b".
        if (length == 0) append_escaped(out, static_cast<unsigned char>(text[i]));
        else if (is_control(c)) append_escaped(out, static_cast<unsigned>(c));
        else out.append(text.substr(i, length));
        i += length == 0 ? 1 : length;
    }
    return out;
}

}  // namespace gridlark
