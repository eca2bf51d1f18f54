#include "plist/date_text.hpp"

#include <charconv>
#include <limits>

namespace plist {
namespace {

using namespace std::chrono;

void append_digits(std::string& out, long long value, int width) {
    char buffer[24];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

// Reads exactly `width` decimal digits at `pos`.
bool read_digits(std::string_view text, std::size_t& pos, int width, int& value) {
    if (pos + static_cast<std::size_t>(width) > text.size()) return false;
    value = 0;
    for (int i = 0; i < width; ++i) {
        const char c = text[pos++];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::string format_date(const Date& date) {
    const auto day = floor<days>(date.time);
    const year_month_day ymd{day};
    const auto in_day = date.time - day;
    const long long total_ns = in_day.count();
    const long long seconds_of_day = total_ns / 1'000'000'000;
    long long fraction = total_ns % 1'000'000'000;

    std::string out;
    out.reserve(32);
    append_digits(out, static_cast<int>(ymd.year()), 4);
    out += '-';
    append_digits(out, static_cast<unsigned>(ymd.month()), 2);
    out += '-';
    append_digits(out, static_cast<unsigned>(ymd.day()), 2);
    out += 'T';
    append_digits(out, seconds_of_day / 3600, 2);
    out += ':';
    append_digits(out, seconds_of_day / 60 % 60, 2);
    out += ':';
    append_digits(out, seconds_of_day % 60, 2);
    if (fraction != 0) {
        int width = 9;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        out += '.';
        append_digits(out, fraction, width);
    }
    out += 'Z';
    return out;
}

std::optional<Date> parse_date(std::string_view text) {
    std::size_t pos = 0;
    int y, mo, d, h, mi, s;
    if (!read_digits(text, pos, 4, y) || !expect(text, pos, '-') || !read_digits(text, pos, 2, mo) ||
        !expect(text, pos, '-') || !read_digits(text, pos, 2, d) || !expect(text, pos, 'T') ||
        !read_digits(text, pos, 2, h) || !expect(text, pos, ':') || !read_digits(text, pos, 2, mi) ||
        !expect(text, pos, ':') || !read_digits(text, pos, 2, s))
        return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;

    long long fraction_ns = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t first = pos;
        long long scale = 100'000'000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction_ns += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == first) return std::nullopt;
    }

    long long offset_seconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos++] == '-';
        int oh, om;
        if (!read_digits(text, pos, 2, oh) || !expect(text, pos, ':') || !read_digits(text, pos, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        offset_seconds = (oh * 3600LL + om * 60LL) * (negative ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    // Seconds since the epoch fit easily; the nanosecond count may not.
    const long long day_count = sys_days{ymd}.time_since_epoch().count();
    const long long seconds = day_count * 86400 + h * 3600LL + mi * 60LL + s - offset_seconds;
    const __int128 ns = static_cast<__int128>(seconds) * 1'000'000'000 + fraction_ns;
    if (ns > std::numeric_limits<long long>::max() || ns < std::numeric_limits<long long>::min())
        return std::nullopt;
    return Date{sys_time<nanoseconds>{nanoseconds{static_cast<long long>(ns)}}};
}

}  // namespace plist
