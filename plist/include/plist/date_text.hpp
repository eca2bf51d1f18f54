#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plist/value.hpp"

namespace plist {

// RFC 3339 text in UTC with the "T" separator and the "Z" suffix, e.g. 2024-05-01T10:20:30Z.
// A fraction of a second is written only when the date has one, without trailing zeros.
std::string format_date(const Date& date);

// Reads YYYY-MM-DDTHH:MM:SS, an optional fraction (digits beyond nanoseconds are cut),
// then "Z" or a numeric offset (+HH:MM / -HH:MM). Empty when the text is not such a date
// or the date lies outside the range a Date can hold (about 1678 to 2262).
std::optional<Date> parse_date(std::string_view text);

}  // namespace plist
