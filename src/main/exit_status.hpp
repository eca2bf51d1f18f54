// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

}  // namespace gridlark
