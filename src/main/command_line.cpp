// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.hpp"

#include <iostream>

#include <CLI/CLI.hpp>

#include "config.hpp"
#include "phone_selection.hpp"

namespace gridlark {

namespace {

struct Subcommand {
    CLI::App* app;
    const char* name;
};

}  // namespace

std::variant<Command, int> parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"Rearranges the home screen of an iPhone attached by USB. Without a command it opens the window.",
                 "gridlark"};
    app.set_version_flag("--version", std::string(config::product_name) + " " + std::string(config::version));
    app.require_subcommand(1);
    app.fallthrough();  // --udid and --json may follow the command

    Command command;
    add_udid_option(app, command.udid);
    app.add_flag("--json", command.json, "Listings as JSON");
    app.footer("Exit status: 0 success, 1 failure, 2 bad usage, 3 no iPhone found, 4 iPhone does not trust this "
               "computer, 5 invalid layout. See gridlark(1).");

    std::vector<Subcommand> commands;
    auto add = [&](CLI::App* parent, const char* name, const char* full_name, const char* about) {
        CLI::App* sub = parent->add_subcommand(name, about);
        sub->fallthrough();
        commands.push_back({sub, full_name});
        return sub;
    };

    add(&app, "devices", "devices", "List the phones usbmuxd sees: name, UDID, connection, trusted or not");

    CLI::App* layout = app.add_subcommand("layout", "Read, check and write the home-screen layout");
    layout->require_subcommand(1);
    layout->fallthrough();
    add(layout, "get", "layout get", "Read the layout from the phone (backed up as the window does)")
        ->add_option("-o,--output", command.argument, "Write it to FILE (atomically) instead of standard output")
        ->type_name("FILE");
    add(layout, "check", "layout check", "Check a layout file against the home screen's limits, without a phone")
        ->add_option("FILE", command.argument, "The layout file")
        ->required();
    CLI::App* apply = add(layout, "apply", "layout apply", "Check a layout file and write it to the phone");
    apply->add_option("FILE", command.argument, "The layout file")->required();
    apply->add_flag("--dry-run", command.dry_run, "Print what would change on the phone and write nothing");
    apply->add_flag("--all", command.all,
                    "Fit the layout to every attached trusted phone and write it to each at once, one line per phone");

    CLI::App* backups = app.add_subcommand("backups", "The layouts kept as backups");
    backups->require_subcommand(1);
    backups->fallthrough();
    add(backups, "list", "backups list", "List every backup, newest first, with its tag and time");
    add(backups, "restore", "backups restore", "Write a backup's layout to the phone")
        ->add_option("NAME", command.argument, "The backup, as backups list names it")
        ->required();

    CLI::App* icons = app.add_subcommand("icons", "The app icons of the layout");
    icons->require_subcommand(1);
    icons->fallthrough();
    add(icons, "export", "icons export", "Save every icon of the layout as DIR/<bundle id>.png")
        ->add_option("DIR", command.argument, "The folder to write into (made when missing)")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error);  // --help or --version, on standard output
            return exit_ok;
        }
        std::cerr << "gridlark: " << error.what() << ": see gridlark --help\n";
        return exit_bad_usage;
    }
    for (const auto& [sub, name] : commands)
        if (sub->parsed()) command.name = name;
    return command;
}

}  // namespace gridlark
