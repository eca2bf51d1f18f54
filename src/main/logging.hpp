#pragma once

namespace gridlark {

// Sends log lines to standard error through one sink: the device library's warnings and errors
// (debug stays off), each line its level and its text, and the application's own diagnostics
// (`diagnostics()`), each line its text alone. Called once, first thing in main.
void configure_logging();

}  // namespace gridlark
