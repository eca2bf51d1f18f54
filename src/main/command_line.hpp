// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace gridlark {

// The exit statuses of the command line; gridlark(1) documents them.
enum ExitStatus : int {
    exit_ok = 0,
    exit_failure = 1,
    exit_bad_usage = 2,
    exit_no_phone = 3,
    exit_not_trusted = 4,
    exit_invalid_layout = 5,
    exit_interrupted = 130,  // Ctrl+C, as shells report a SIGINT
};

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
