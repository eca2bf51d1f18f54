// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "gridlark/api/api_error.hpp"

// How a command fails: one line on standard error, and the exit status that goes with it.
namespace gridlark {

inline constexpr const char* no_phone_text = "No iPhone found: connect it by USB, unlock it and tap Trust";

// Prints "gridlark: " and `text` (made safe for a terminal) to standard error; answers `status`.
int fail(int status, const std::string& text);

// Tells what the API error means for the user, naming `what` (the layout, its file or backup),
// and answers its exit status.
int fail_with(const ApiError& error, const std::string& what);

}  // namespace gridlark
