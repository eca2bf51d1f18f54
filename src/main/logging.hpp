#pragma once

namespace gridlark {

// Sends the device library's log lines to standard error, warnings and errors only, each line
// its level and its text. Called once, first thing in main.
void configure_logging();

}  // namespace gridlark
