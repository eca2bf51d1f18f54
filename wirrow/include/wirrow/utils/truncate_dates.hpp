#pragma once

#include "plist/value.hpp"

namespace wirrow {

// Cuts every date inside `value` (at any depth) to its whole seconds; 07.890 becomes 07.
void truncate_dates_to_seconds(plist::Value& value);

}  // namespace wirrow
