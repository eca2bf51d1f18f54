/*
 * Converts bytes to base64 text and back through one alphabet. A decode table built at compile
 * time from that alphabet classifies each character as a 6-bit value, whitespace, padding or
 * invalid, and the decoder gathers those values into 24-bit groups. Neither direction keeps state
 * between calls.
 */
#include "plist/base64.hpp"

#include <array>

namespace plist {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t invalid = 0xFF;
constexpr std::uint8_t whitespace = 0xFE;
constexpr std::uint8_t padding = 0xFD;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = invalid;
    // Stopping at 64 leaves out the terminating NUL of the alphabet, so a NUL byte stays invalid.
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v'}) table[c] = whitespace;
    table['='] = padding;
    return table;
}

constexpr auto decode_table = make_decode_table();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    // The string starts filled with '=', so the characters that a short last group leaves
    // unwritten are already its padding: one byte 0x4D becomes TQ==.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        *o++ = alphabet[(group >> 18) & 63];
        *o++ = alphabet[(group >> 12) & 63];
        *o++ = alphabet[(group >> 6) & 63];
        *o++ = alphabet[group & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        *o++ = alphabet[(group >> 18) & 63];
        *o++ = alphabet[(group >> 12) & 63];
        if (rest == 2) *o++ = alphabet[(group >> 6) & 63];
    }
    return out;
}

std::optional<Data> base64_decode(std::string_view text) {
    Data out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    int filled = 0;
    bool padded = false;
    for (unsigned char c : text) {
        const std::uint8_t code = decode_table[c];
        if (code == whitespace) continue;
        if (code == padding) {
            padded = true;
            continue;
        }
        // Once padding is seen, only whitespace and further padding may follow.
        if (code == invalid || padded) return std::nullopt;
        group = (group << 6) | code;
        if (++filled == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            filled = 0;
        }
    }
    switch (filled) {
    case 0: break;
    // Two characters carry 12 bits, of which the top 8 are a byte: TQ gives 1232, and 1232 >> 4 is
    // 0x4D.
    case 2: out.push_back(static_cast<std::uint8_t>(group >> 4)); break;
    case 3:
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
        break;
    // A single leftover character holds 6 bits, too few for a byte.
    default: return std::nullopt;
    }
    return out;
}

}  // namespace plist
