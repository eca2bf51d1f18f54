// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace gridlark {

// `text` as it may reach a terminal when it holds names from the phone or a file: every control
// character (C0, DEL and C1) and every byte that is not UTF-8 is written as "\xNN" (its byte, or
// for C1 its code point), so no name can move the cursor, clear the screen or change colours.
// Everything else, backslashes included, stays as it is.
std::string terminal_text(std::string_view text);

}  // namespace gridlark
