// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "exit_status.hpp"

namespace gridlark {

// One command as the user typed it.
struct Command {
    std::string name;  // "devices", "layout get", "layout check", "layout apply", "backups list",
                       // "backups restore", "icons export"
    std::string argument;  // the FILE, NAME or DIR; for "layout get" the -o FILE, empty for stdout
    std::optional<std::string> udid;
    bool json = false;
    bool dry_run = false;
    bool all = false;  // "layout apply": every attached phone
};

// A command to run, or the exit status after --help, --version or bad usage: help and the
// version went to standard output, a usage error to standard error as one line.
std::variant<Command, int> parse_command_line(int argc, const char* const* argv);

// Runs `command` without a window or a server; answers the exit status.
int run_command(const Command& command);

}  // namespace gridlark
