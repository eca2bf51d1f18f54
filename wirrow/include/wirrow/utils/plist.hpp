#pragma once

#include <string>

#include "plist/value.hpp"

namespace wirrow {

// Cuts every date inside `value` (at any depth) to its whole seconds; 07.890 becomes 07.
void truncate_dates_to_seconds(plist::Value& value);

// A one-line rendering for logs. Data shows only its size, so keys inside pairing records never
// reach a log.
std::string describe(const plist::Value& value);
std::string describe(const plist::Dictionary& dictionary);

}  // namespace wirrow
