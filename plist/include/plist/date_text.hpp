#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plist/value.hpp"

namespace plist {

// RFC 3339 text in UTC with the "T" separator and the "Z" suffix, e.g. 2024-05-01T10:20:30Z.
// A fraction of a second is written only when the date has one: the shortest digits that read
// back as the same date. Years outside 0000 to 9999 carry a sign and as many digits as they need
// (+10000-01-01T00:00:00Z, -0044-03-15T12:00:00Z).
std::string format_date(const Date& date);

// Reads YYYY-MM-DDTHH:MM:SS (or a signed year of 4 to 11 digits), an optional fraction of any
// length (rounded to the nearest date), then "Z" or a numeric offset (+HH:MM / -HH:MM). Empty
// when the text is not such a date or lies beyond max_date_seconds.
std::optional<Date> parse_date(std::string_view text);

}  // namespace plist
