// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.hpp"

#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "config.hpp"
#include "phone_selection.hpp"

namespace gridlark {

// The add functions register callbacks that fill `chosen` during the parse. Since a subcommand is
// required, one of them has been picked when the parse succeeds.
std::variant<Command, int> parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"Rearranges the home screen of an iPhone attached by USB. Without a command it opens the window.",
                 "gridlark"};
    app.set_version_flag("--version", std::string(config::product_name) + " " + std::string(config::version));
    app.require_subcommand(1);
    app.fallthrough();  // --udid and --json may follow the command; every subcommand inherits this

    // Shared with the commands, which read these options after this function has returned and
    // `app` is gone.
    auto common = std::make_shared<CommonOptions>();
    add_udid_option(app, common->udid);
    app.add_flag("--json", common->json, "Listings as JSON");
    app.footer("Exit status: 0 success, 1 failure, 2 bad usage, 3 no iPhone found, 4 iPhone does not trust this "
               "computer, 5 invalid layout. See gridlark(1).");

    Command chosen;
    add_devices_command(app, common, chosen);
    add_layout_commands(app, common, chosen);
    add_backups_commands(app, common, chosen);
    add_icons_commands(app, common, chosen);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version by throwing too, with the exit code for success.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error);  // --help or --version, on standard output
            return exit_ok;
        }
        // Printed here instead of through app.exit, so that a usage error stays one line with the
        // program's own prefix.
        std::cerr << "gridlark: " << error.what() << ": see gridlark --help\n";
        return exit_bad_usage;
    }
    return chosen;
}

}  // namespace gridlark
