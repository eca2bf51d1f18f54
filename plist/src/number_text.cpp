/*
 * Converts integers and doubles to and from property list text. Both parsers trim surrounding
 * whitespace and demand that the whole remainder is consumed, returning nullopt otherwise. The
 * append functions add to the caller's string, so output can be built without temporaries. Integer
 * is wider than 64 bits, which lets one type hold negative values as well as the upper half of the
 * unsigned range.
 */
#include "number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "plist/plist.hpp"

namespace plist::detail {
namespace {

constexpr unsigned __int128 unsigned_max = std::numeric_limits<std::uint64_t>::max();
// Magnitude of the smallest signed 64-bit integer, one more than the largest positive one.
constexpr unsigned __int128 negative_max = static_cast<unsigned __int128>(1) << 63;

int digit_value(char c, int base) {
    // 99 exceeds both bases, so a character that is no digit ends as -1, and so does 'a' in base
    // 10.
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
    constexpr std::string_view spaces = " \t\n\r";
    const auto first = text.find_first_not_of(spaces);
    // Blank text returns here, which keeps npos out of the subtraction below.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

void append_integer(std::string& out, Integer value) {
    // A 128-bit magnitude has at most 39 digits, so they fit together with a sign.
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = value < 0;
    // Negating the smallest 128-bit value overflows; its magnitude still fits the unsigned type.
    unsigned __int128 magnitude = negative ? ~static_cast<unsigned __int128>(value) + 1 : static_cast<unsigned __int128>(value);
    // Digits come out lowest first and fill the buffer backwards; testing at the end makes zero
    // print as "0".
    do {
        *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    out.append(p, static_cast<std::size_t>(end - p));
}

std::optional<Integer> parse_integer(std::string_view text) {
    text = trim_whitespace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" stays in base 10 and then fails on the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    unsigned __int128 magnitude = 0;
    for (char c : text) {
        const int digit = digit_value(c, base);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checking after each digit keeps the magnitude below 2^64, so the next multiplication by
        // 16 cannot overflow 128 bits.
        if (magnitude > unsigned_max) return std::nullopt;
    }
    if (negative) {
        // -9223372036854775808 passes and -9223372036854775809 does not.
        if (magnitude > negative_max) return std::nullopt;
        return -static_cast<Integer>(magnitude);
    }
    return static_cast<Integer>(magnitude);
}

void append_real(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+infinity" : "-infinity";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::optional<double> parse_real(std::string_view text) {
    text = trim_whitespace(text);
    // from_chars takes no leading "+", and spells the special values itself.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || text[0] == '+') return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow and underflow: keep the sign and magnitude class, as strtod does.
        const bool negative = text[0] == '-';
        const auto exponent = text.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && text.find('-', exponent) != std::string_view::npos;
        // from_chars reports where the number ended even when it is out of range, so trailing
        // characters are refused here too.
        if (result.ptr != text.data() + text.size()) return std::nullopt;
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // A partial match such as "1.5x" stops before the 'x' and is refused.
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace plist::detail

namespace plist {

std::string format_integer(Integer value) {
    std::string out;
    detail::append_integer(out, value);
    return out;
}

}  // namespace plist
