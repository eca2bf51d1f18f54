/*
 * Converts between Date values and calendar text such as 2001-01-01T00:00:00Z. Both directions
 * split the time into whole seconds, handled as integers through a day count, and a fraction kept
 * as decimal digits, so that floating-point arithmetic does not disturb it. For times before 2001
 * the fraction is turned round with complement_fraction, because the text counts forward from a
 * second while the number is negative. Formatting replaces values it cannot spell, whereas parsing
 * rejects bad text with an empty result.
 */
#include "plist/date_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "binary_format.hpp"

namespace plist {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;

struct CivilDay {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 in the proleptic Gregorian calendar, for any year a date can reach.
std::int64_t days_from_civil(CivilDay civil) {
    // The year is taken to start in March, so a leap day falls at its end and month lengths follow
    // one formula. For 2001-01-01, y is 2000, era 5 and day_of_year 306, giving 5 * 146097 + 306 -
    // 719468 = 11323.
    const std::int64_t y = civil.year - (civil.month <= 2 ? 1 : 0);
    // Subtracting 399 makes the division round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t day_of_year = (153 * (civil.month > 2 ? civil.month - 3 : civil.month + 9) + 2) / 5 + civil.day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146'097 + day_of_era - 719'468;
}

CivilDay civil_from_days(std::int64_t days) {
    // Inverse of days_from_civil: 11323 becomes 730791, which is era 5, day 306, shifted month 10,
    // and so 2001-01-01.
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t day_of_era = days - era * 146'097;
    // The three corrections take out leap days, so that dividing by 365 does not run into the next
    // year early.
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    // January and February belong to the March-based year that began before them, so they get one
    // added.
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool is_leap_year(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// month must be 1 to 12, as it indexes the table.
unsigned days_in_month(std::int64_t year, unsigned month) {
    constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// 1 - 0.<digits> as the digits after the point; `digits` is not all zeros.
std::string complement_fraction(std::string_view digits) {
    std::string out(digits);
    std::size_t last = out.find_last_not_of('0');
    // Each digit is taken from 9 and the last nonzero one from 10, which is exact in decimal: 25
    // becomes 75, and 250 also becomes 75.
    for (std::size_t i = 0; i < last; ++i) out[i] = static_cast<char>('9' - (out[i] - '0'));
    out[last] = static_cast<char>('0' + 10 - (out[last] - '0'));
    out.resize(last + 1);
    return out;
}

void append_digits(std::string& out, std::uint64_t value, int min_width) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const auto length = static_cast<int>(end - buffer);
    // min_width is a minimum: 7 with width 2 gives 07, 12345 with width 4 stays whole.
    if (length < min_width) out.append(static_cast<std::size_t>(min_width - length), '0');
    out.append(buffer, end);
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

// Four digits, or a sign and 4 to 11 digits.
bool read_year(std::string_view text, std::size_t& pos, std::int64_t& year) {
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos++] == '-';
        const std::size_t first = pos;
        std::int64_t value = 0;
        // A twelfth digit is left unread, so the caller's check for '-' then fails; 11 digits fit
        // easily in 64 bits.
        while (pos < text.size() && pos - first < 11 && text[pos] >= '0' && text[pos] <= '9')
            value = value * 10 + (text[pos++] - '0');
        if (pos - first < 4) return false;
        year = negative ? -value : value;
        return true;
    }
    int value = 0;
    if (!read_digits(text, pos, 4, value)) return false;
    year = value;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::string format_date(const Date& date) {
    double seconds = date.seconds_since_2001;
    // NaN is written as the 2001 epoch, and values beyond the limit are clamped so that the whole
    // seconds fit in 64 bits.
    if (std::isnan(seconds)) seconds = 0;
    if (std::fabs(seconds) > max_date_seconds) seconds = std::copysign(max_date_seconds, seconds);

    // The shortest decimal that reads back as these seconds decides the fraction's digits.
    char decimal[400];
    // Fixed notation of a tiny value can need over 300 digits, hence the large buffer.
    const auto written = std::to_chars(decimal, decimal + sizeof decimal, std::fabs(seconds), std::chars_format::fixed);
    const std::string_view text(decimal, static_cast<std::size_t>(written.ptr - decimal));
    const std::size_t point = text.find('.');
    std::int64_t whole = 0;
    std::from_chars(text.data(), text.data() + std::min(point, text.size()), whole);
    std::string fraction(point == std::string_view::npos ? std::string_view{} : text.substr(point + 1));
    // The text needs a fraction that counts forward: -0.25 becomes whole -1 and fraction 75,
    // printed as 2000-12-31T23:59:59.75Z.
    if (seconds < 0) {
        whole = -whole;
        if (!fraction.empty()) {
            --whole;
            fraction = complement_fraction(fraction);
        }
    }

    const std::int64_t unix_seconds = whole + detail::bplist::date_epoch_offset;
    std::int64_t days = unix_seconds / seconds_per_day;
    // Division truncates toward zero, so a time before 1970 needs rounding down: -1 becomes day -1
    // and second 86399.
    if (unix_seconds % seconds_per_day < 0) --days;
    const std::int64_t in_day = unix_seconds - days * seconds_per_day;
    const CivilDay civil = civil_from_days(days);

    std::string out;
    out.reserve(32 + fraction.size());
    // read_year takes more than four digits only after a sign, so years past 9999 get a plus.
    if (civil.year < 0) out += '-';
    else if (civil.year > 9999) out += '+';
    append_digits(out, static_cast<std::uint64_t>(civil.year < 0 ? -civil.year : civil.year), 4);
    out += '-';
    append_digits(out, civil.month, 2);
    out += '-';
    append_digits(out, civil.day, 2);
    out += 'T';
    append_digits(out, static_cast<std::uint64_t>(in_day / 3600), 2);
    out += ':';
    append_digits(out, static_cast<std::uint64_t>(in_day / 60 % 60), 2);
    out += ':';
    append_digits(out, static_cast<std::uint64_t>(in_day % 60), 2);
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    out += 'Z';
    return out;
}

std::optional<Date> parse_date(std::string_view text) {
    std::size_t pos = 0;
    std::int64_t year = 0;
    int mo, d, h, mi, s;
    if (!read_year(text, pos, year) || !expect(text, pos, '-') || !read_digits(text, pos, 2, mo) ||
        !expect(text, pos, '-') || !read_digits(text, pos, 2, d) || !expect(text, pos, 'T') ||
        !read_digits(text, pos, 2, h) || !expect(text, pos, ':') || !read_digits(text, pos, 2, mi) ||
        !expect(text, pos, ':') || !read_digits(text, pos, 2, s))
        return std::nullopt;
    // The month is checked here before days_in_month uses it as an index. Second 60 is refused.
    if (h > 23 || mi > 59 || s > 59 || mo < 1 || mo > 12 || d < 1) return std::nullopt;
    if (static_cast<unsigned>(d) > days_in_month(year, static_cast<unsigned>(mo))) return std::nullopt;

    std::string_view fraction;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t first = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == first) return std::nullopt;
        fraction = text.substr(first, pos - first);
        // Trailing zeros go, so .000 becomes empty and complement_fraction never sees all zeros.
        fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
    }

    std::int64_t offset_seconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos++] == '-';
        int oh, om;
        if (!read_digits(text, pos, 2, oh) || !expect(text, pos, ':') || !read_digits(text, pos, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        // Subtracted below to reach UTC: 12:00:00+02:00 is 10:00:00Z.
        offset_seconds = (oh * 3600LL + om * 60LL) * (negative ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    const std::int64_t days = days_from_civil({year, static_cast<unsigned>(mo), static_cast<unsigned>(d)});
    const __int128 whole = static_cast<__int128>(days) * seconds_per_day + h * 3600LL + mi * 60LL + s -
                           offset_seconds - detail::bplist::date_epoch_offset;
    // The range is checked at 128 bits, before the value is narrowed to 64.
    if (whole > static_cast<__int128>(max_date_seconds) || whole < -static_cast<__int128>(max_date_seconds))
        return std::nullopt;

    // The exact decimal value of whole + 0.<fraction>, rounded once to the nearest double.
    const auto whole_seconds = static_cast<std::int64_t>(whole);
    std::string decimal;
    if (whole_seconds < 0 && !fraction.empty()) {
        // With whole -1 and fraction 75 this builds -0.25, the reverse of the step in format_date.
        decimal = "-" + std::to_string(-whole_seconds - 1) + "." + complement_fraction(fraction);
    } else {
        decimal = std::to_string(whole_seconds);
        if (!fraction.empty()) decimal.append(".").append(fraction);
    }
    double seconds = 0;
    const auto parsed = std::from_chars(decimal.data(), decimal.data() + decimal.size(), seconds);
    if (parsed.ec != std::errc{} || std::fabs(seconds) > max_date_seconds) return std::nullopt;
    return Date{seconds};
}

}  // namespace plist
