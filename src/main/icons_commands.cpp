// SPDX-License-Identifier: GPL-3.0-or-later
// `icons export DIR`: every app icon of the phone's layout saved as DIR/<bundle id>.png.
#include <cerrno>
#include <climits>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_failure.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "gridlark/api/bundle_ids.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/atomic_file.hpp"
#include "phone_selection.hpp"
#include "plist/base64.hpp"
#include "progress_line.hpp"
#include "terminal_text.hpp"

namespace gridlark {

namespace {

namespace fs = std::filesystem;
using boost::asio::awaitable;

// A bundle identifier that is a plain file name with ".png" after it: no folder, no hidden or
// special name, not too long for a file system.
bool is_plain_file_name(const std::string& name) {
    // The 4 is the length of ".png": where NAME_MAX is 255, an identifier of 251 bytes still
    // passes and one of 252 does not.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() + 4 <= NAME_MAX;
}

// Write failures that come from the name alone (a file system that refuses its length or its
// characters): that icon is skipped and the export goes on.
bool is_refused_name(const std::error_code& error) {
    return error == std::errc::filename_too_long || error == std::errc::illegal_byte_sequence ||
           error == std::errc::invalid_argument;
}

std::string write_failure_hint(const std::error_code& error) {
    // A used-up disk quota has no std::errc constant, so its raw errno value is compared.
    if (error == std::errc::no_space_on_device || error.value() == EDQUOT) return "free some space and try again";
    return "choose a folder you can write and try again";
}

// The folder is made before any phone is contacted, so a bad DIR fails at once. `common` and `dir`
// are references that must stay valid until the coroutine ends.
awaitable<int> run_icons_export(AppState& state, const CommonOptions& common, const std::string& dir) {
    const fs::path folder = dir;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error))
        co_return fail(exit_failure, dir + ": not a folder that can be made or written to: choose another one");
    // Zero means a phone was selected; another status is passed on as the exit status.
    if (const int status = co_await select_phone(state, common.udid)) co_return status;

    ProgressLine progress;
    progress.show("Reading the layout from the iPhone…");
    const auto raw = co_await read_layout(state, LayoutRead::load);
    if (!raw) co_return fail_with(raw.error(), "layout");
    const auto wanted = collect_bundle_ids(*raw);
    const std::vector<std::string> ids(wanted.begin(), wanted.end());
    // The callback borrows `progress` and `ids`, which works because the fetch is awaited right
    // here. What could not be fetched shows up below as an icon absent from the cache.
    co_await fetch_missing_icons(state, ids, [&](std::size_t attempted) {
        progress.show("Fetching icons " + std::to_string(attempted) + "/" + std::to_string(ids.size()) + "…");
    });
    // The progress line is ended before the messages below are printed.
    progress.done();

    std::size_t written = 0;
    std::vector<std::string> skipped;
    const auto cache = co_await state.icon_cache.read();
    // An identifier ends up written, skipped for its name, or in neither count when its icon is
    // absent or does not decode; the check after the loop relies on that third case.
    for (const auto& id : ids) {
        const std::string* icon = cache->find(id);
        if (!icon) continue;
        if (!is_plain_file_name(id)) {
            skipped.push_back(id);
            continue;
        }
        const auto png = plist::base64_decode(*icon);
        if (!png) continue;
        const fs::path file = folder / (id + ".png");
        const auto failed = write_file_atomically(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        if (failed && is_refused_name(failed)) {
            skipped.push_back(id);
            continue;
        }
        // Other write failures would likely hit the next icons as well, so the export stops here;
        // icons already written stay in the folder.
        if (failed) co_return fail(exit_failure, file.string() + ": " + failed.message() + ": " + write_failure_hint(failed));
        ++written;
    }
    for (const auto& id : skipped) std::cerr << "gridlark: skipped \"" << terminal_text(id) << "\": not usable as a file name\n";
    // Skipped names do not fail the export, icons that never came do. With 50 identifiers, 49
    // written and 1 skipped is a success; 47 written and 1 skipped gives 48, so it fails with
    // "Exported 47 of 50".
    if (written + skipped.size() < ids.size())
        co_return fail(exit_failure, "Exported " + std::to_string(written) + " of " + std::to_string(ids.size()) +
                                         " icons: the iPhone did not send the rest; reconnect it and run the export again");
    std::cout << "Exported " << written << " icons to " << dir << "\n";
    co_return exit_ok;
}

}  // namespace

void add_icons_commands(CLI::App& app, const SharedCommonOptions& common, Command& chosen) {
    CLI::App* icons = app.add_subcommand("icons", "The app icons of the layout");
    icons->require_subcommand(1);

    // CLI11 fills this string during the parse, after this function has returned, so it lives on
    // the heap, shared by the callback and the stored command.
    auto dir = std::make_shared<std::string>();
    CLI::App* export_icons = icons->add_subcommand("export", "Save every icon of the layout as DIR/<bundle id>.png");
    export_icons->add_option("DIR", *dir, "The folder to write into (made when missing)")->required();
    export_icons->callback([&chosen, common, dir] {
        chosen = [common, dir](AppState& state) { return run_icons_export(state, *common, *dir); };
    });
}

}  // namespace gridlark
