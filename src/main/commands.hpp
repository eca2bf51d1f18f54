// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "gridlark/device/app_state.hpp"

namespace CLI {
class App;
}

// The command line's commands, in groups as the user types them ("layout apply"). Each group adds
// its subcommands with their options; the callback of the one the user gave, which CLI11 calls
// once the whole line is parsed, stores it as the chosen command, bound to its options.
namespace gridlark {

// A command bound to its options: runs on the phones and backups of `state` and answers the exit
// status.
using Command = std::function<boost::asio::awaitable<int>(AppState&)>;

// The options given before or after any command.
struct CommonOptions {
    std::optional<std::string> udid;  // the phone to use
    bool json = false;                // listings as JSON
};

// Shared with each chosen command, which outlives the parse.
using SharedCommonOptions = std::shared_ptr<const CommonOptions>;

// `devices`
void add_devices_command(CLI::App& app, const SharedCommonOptions& common, Command& chosen);

// `layout get`, `layout check FILE`, `layout apply FILE` (--dry-run, --all)
void add_layout_commands(CLI::App& app, const SharedCommonOptions& common, Command& chosen);

// `backups list`, `backups restore NAME`
void add_backups_commands(CLI::App& app, const SharedCommonOptions& common, Command& chosen);

// `icons export DIR`
void add_icons_commands(CLI::App& app, const SharedCommonOptions& common, Command& chosen);

}  // namespace gridlark
