#pragma once

#include <string>

#include "plist/value.hpp"

namespace wirrow {

// A one-line rendering for logs. Data shows only its size, so keys inside pairing records never
// reach a log.
std::string describe(const plist::Value& value);
std::string describe(const plist::Dictionary& dictionary);

}  // namespace wirrow
