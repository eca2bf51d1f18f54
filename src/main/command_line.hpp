// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <variant>

#include "commands.hpp"
#include "exit_status.hpp"

namespace gridlark {

// The command the user typed, bound to its options, or the exit status after --help, --version or
// bad usage: help and the version went to standard output, a usage error to standard error as one
// line.
std::variant<Command, int> parse_command_line(int argc, const char* const* argv);

// Runs `command` without a window or a server, on the phones the daemon sees and the user's
// backups; answers the exit status.
int run_command(const Command& command);

}  // namespace gridlark
