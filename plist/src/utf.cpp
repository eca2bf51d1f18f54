/*
 * Converts between UTF-8, big-endian UTF-16 and code points, and checks text. decode_utf8 is the
 * shared core: it reads one sequence at a position and returns its length, or 0 when the sequence
 * is invalid, and its callers decide what that means. is_valid_utf8 gives up, while the lossy
 * functions and the UTF-16 encoder put U+FFFD in place of one byte and go on.
 */
#include "utf.hpp"

#include <cstring>

#include "plist/utf8.hpp"

namespace plist {

// The code point is not checked, so surrogates and values above 0x10FFFF must be kept out by the
// caller.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        // U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Needs pos < text.size(), since the lead byte is read without a bounds check. When 0 is returned,
// code_point may already hold a rejected value, so test the length before using it.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    // The bound is tested first, so a sequence cut off by the end of the text counts as invalid
    // and is not read past.
    const auto continuation = [&](std::size_t i) { return pos + i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    // C0 and C1 could only begin overlong forms of ASCII, and 80 to BF are continuation bytes, so
    // none of them may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continuation(1)) return 0;
        code_point = ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        code_point = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        // Refuses overlong forms and encoded surrogates: E0 80 80 decodes to 0, which is below
        // 0x800.
        if (code_point < 0x800 || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        code_point = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        // F4 can still reach past the Unicode limit: F4 90 80 80 gives 0x110000.
        if (code_point < 0x10000 || code_point > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

}  // namespace plist

namespace plist::detail {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

void append_unit(std::string& out, std::uint32_t unit) {
    out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xFF);
}

}  // namespace

bool is_ascii(const std::uint8_t* bytes, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        // memcpy lets the word be read from an unaligned address. The mask is the same for each
        // byte, so byte order does not matter.
        std::memcpy(&word, bytes + i, 8);
        if (word & high_bits) return false;
    }
    for (; i < size; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

bool append_utf16be_as_utf8(std::string& out, const std::uint8_t* bytes, std::size_t units) {
    // Three bytes per unit is the worst case; a surrogate pair uses two units but needs only four
    // bytes.
    out.reserve(out.size() + units * 3);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t unit = (bytes[2 * i] << 8) | bytes[2 * i + 1];
        // A low surrogate is valid only right after a high one, where the branch below consumes
        // it. On failure the text converted so far stays in out.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (++i == units) return false;
            const std::uint32_t low = (bytes[2 * i] << 8) | bytes[2 * i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, unit);
    }
    return true;
}

std::size_t append_utf8_as_utf16be(std::string& out, std::string_view text) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t code_point;
        std::size_t length = decode_utf8(text, pos, code_point);
        // Only one byte is skipped, so a valid character right after a broken sequence is kept.
        if (length == 0) {
            code_point = 0xFFFD;
            length = 1;
        }
        pos += length;
        if (code_point >= 0x10000) {
            // The 20 bits left after the subtraction are split in halves: 0x1F600 leaves 0xF600,
            // written as D83D DE00.
            code_point -= 0x10000;
            append_unit(out, 0xD800 + (code_point >> 10));
            append_unit(out, 0xDC00 + (code_point & 0x3FF));
            units += 2;
        } else {
            append_unit(out, code_point);
            ++units;
        }
    }
    return units;
}

}  // namespace plist::detail

namespace plist {

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (pos + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            // pos is at the start of a sequence here, so eight ASCII bytes can be skipped without
            // splitting a character.
            if ((word & detail::high_bits) == 0) {
                pos += 8;
                continue;
            }
        }
        char32_t code_point;
        const std::size_t length = decode_utf8(text, pos, code_point);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::vector<char32_t> decode_utf8_lossy(std::string_view text) {
    constexpr char32_t replacement = 0xFFFD;
    std::vector<char32_t> out;
    // Each step consumes at least one byte, so this is an upper bound on the code points.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code_point = replacement;
        const std::size_t length = decode_utf8(text, i, code_point);
        out.push_back(length == 0 ? replacement : code_point);
        i += length == 0 ? 1 : length;
    }
    return out;
}

std::string utf8_lossy(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    // A replaced byte grows to three, so the string may still outgrow this reservation.
    out.reserve(text.size() + 8);
    for (char32_t c : decode_utf8_lossy(text)) append_utf8(out, c);
    return out;
}

}  // namespace plist
