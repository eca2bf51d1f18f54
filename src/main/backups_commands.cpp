// SPDX-License-Identifier: GPL-3.0-or-later
// `backups list` and `backups restore NAME`: the layouts kept as backups, and one of them written
// back to the phone.
#include <cstdint>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apply_to_chosen_phone.hpp"
#include "command_failure.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "gridlark/api/backup_store.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_check.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/blocking.hpp"
#include "terminal_text.hpp"

namespace gridlark {

namespace {

using json = nlohmann::json;
using boost::asio::awaitable;

// The text has 19 characters for a four-digit year, such as "2024-05-01 09:30:00", so the buffer
// has room to spare. strftime answers the length written, which sets the length of the string.
std::string local_time_text(std::uint64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

// "<device>/<file>", or the file alone for one in the backups folder itself.
std::string backup_name(const json& entry) {
    // Device "abc" and file "x.json" give "abc/x.json". run_backups_restore takes this form apart
    // again, so change both together.
    const std::string device = entry.value("device", "");
    return (device.empty() ? "" : device + "/") + entry.value("filename", "");
}

awaitable<int> run_backups_list(AppState& state, const CommonOptions& common) {
    // The folder is copied into the lambda, which runs on the blocking pool, so that the file work
    // does not hold up the event loop.
    auto list = [root = backups_root(state.data_dir)] { return list_all_backups(root); };
    json entries = json(co_await run_blocking(std::move(list)));
    if (common.json) {
        std::cout << entries.dump(2) << "\n";
        co_return exit_ok;
    }
    // A missing field falls back to its default here, whereas the JSON listing prints the entries
    // as they came.
    for (const auto& entry : entries)
        std::cout << local_time_text(entry.value("timestamp", std::uint64_t{0})) << "  " << entry.value("label", "")
                  << "  " << terminal_text(backup_name(entry)) << "\n";
    co_return exit_ok;
}

// `name` as backups list writes it.
awaitable<int> run_backups_restore(AppState& state, const CommonOptions& common, const std::string& name) {
    // Splits at the first slash: "abc/x.json" gives device "abc" and file "x.json". Without a
    // slash the device stays empty, which stands for the backups folder itself.
    const auto slash = name.find('/');
    const std::string device = slash == std::string::npos ? "" : name.substr(0, slash);
    const std::string filename = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto raw = co_await restore_backup(state, device, filename);
    if (!raw) co_return fail_with(raw.error(), name);
    // Reading the backup succeeded, but its JSON may still have another shape. This is settled
    // before the layout goes on to the checks that expect one.
    if (const auto problem = layout_shape_problem(*raw))
        co_return fail(exit_invalid_layout, "The backup " + name + " is not a layout (" + *problem + "): choose another one");
    // Passes false for the dry run, so a restore writes. The backup's name doubles as the layout's
    // name in messages.
    co_return co_await apply_to_chosen_phone(state, common.udid, *raw, name, false);
}

}  // namespace

// The callbacks run no command. They store a closure in `chosen`, which is run after parsing is
// over; `chosen` is held by reference and must outlive the parse.
void add_backups_commands(CLI::App& app, const SharedCommonOptions& common, Command& chosen) {
    CLI::App* backups = app.add_subcommand("backups", "The layouts kept as backups");
    // A bare "backups" without list or restore is a usage error.
    backups->require_subcommand(1);

    CLI::App* list = backups->add_subcommand("list", "List every backup, newest first, with its tag and time");
    list->callback([&chosen, common] {
        chosen = [common](AppState& state) { return run_backups_list(state, *common); };
    });

    // Shared because the parser fills it after this function has returned, and the stored closure
    // reads it later still.
    auto name = std::make_shared<std::string>();
    CLI::App* restore = backups->add_subcommand("restore", "Write a backup's layout to the phone");
    restore->add_option("NAME", *name, "The backup, as backups list names it")->required();
    restore->callback([&chosen, common, name] {
        // Copies both pointers, so the options stay alive when the parser is gone.
        chosen = [common, name](AppState& state) { return run_backups_restore(state, *common, *name); };
    });
}

}  // namespace gridlark
