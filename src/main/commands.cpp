// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the command line: each reaches the phone and the backups through the same
// functions as the window's API, so a command writes nothing the window would not.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>


#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "command_failure.hpp"
#include "command_line.hpp"
#include "data_dir.hpp"
#include "apply_everywhere.hpp"
#include "apply_to_chosen_phone.hpp"
#include "backup_store.hpp"
#include "bundle_ids.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_check.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/atomic_file.hpp"
#include "gridlark/blocking.hpp"
#include "gridlark/device/app_state.hpp"
#include "gridlark/device/device_session.hpp"
#include "json_body.hpp"
#include "layout_file.hpp"
#include "layout_problems_report.hpp"
#include "phone_selection.hpp"
#include "plist/base64.hpp"
#include "progress_line.hpp"
#include "terminal_text.hpp"
#include "usbmuxd_address.hpp"

namespace gridlark {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using boost::asio::awaitable;

// Anything that is neither USB nor network still gets a word, so the column is not left empty.
std::string connection_name(const wirrow::Connection& connection) {
    if (std::holds_alternative<wirrow::UsbConnection>(connection)) return "USB";
    if (std::holds_alternative<wirrow::NetworkConnection>(connection)) return "Network";
    return "unknown";
}

// The one text form of a layout, used for standard output and for files alike, so both hold the
// same bytes.
std::string layout_text(const json& raw) { return layout_response_body(raw).dump(2) + "\n"; }

// Asks the phones one after another and gathers the answers as JSON first; both forms of output
// are made from that list, so they agree.
awaitable<int> run_devices(AppState& state, const Command& command) {
    json listed = json::array();
    for (const auto& device : co_await list_devices(state)) {
        const PhoneFacts facts = co_await look_at(state, device);
        // A name that could not be read becomes null in the JSON and an empty last column in the
        // text.
        listed.push_back(json{{"name", facts.name ? json(*facts.name) : json(nullptr)},
                              {"udid", device.udid},
                              {"connection", connection_name(device.connection_type)},
                              {"trusted", facts.trusted}});
    }
    if (command.json) {
        std::cout << listed.dump(2) << "\n";
        co_return exit_ok;
    }
    // Finding no phone is not a failure here: the hint goes to standard error and the status stays
    // 0. With JSON the output is an empty array and no hint.
    if (listed.empty()) std::cerr << "gridlark: " << no_phone_text << "\n";
    for (const auto& phone : listed)
        std::cout << terminal_text(phone["udid"].get<std::string>()) << "  " << phone["connection"].get<std::string>() << "  "
                  << (phone["trusted"].get<bool>() ? "trusted" : "not trusted") << "  "
                  << terminal_text(phone["name"].is_string() ? phone["name"].get<std::string>() : "") << "\n";
    co_return exit_ok;
}

// Selects the phone, reads its layout and writes it to the file named by the argument, or to
// standard output.
awaitable<int> run_layout_get(AppState& state, const Command& command) {
    if (const int status = co_await select_phone(state, command.udid)) co_return status;
    ProgressLine progress;
    progress.show("Reading the layout from the iPhone…");
    const auto raw = co_await read_layout(state, LayoutRead::load);
    // Closes the progress line before the layout or an error is printed.
    progress.done();
    if (!raw) co_return fail_with(raw.error(), "layout");
    // No file was given, so standard output carries the layout and nothing else.
    if (command.argument.empty()) {
        std::cout << layout_text(*raw) << std::flush;
        co_return exit_ok;
    }
    if (const auto error = write_file_atomically(command.argument, layout_text(*raw)))
        co_return fail(exit_failure, command.argument + ": " + error.message() + ": choose a file in a folder you can write");
    co_return exit_ok;
}

// Works on the file alone, without a phone. The problems go to standard output, and the closing
// summary of a failure to standard error.
awaitable<int> run_layout_check(const Command& command) {
    const auto raw = read_layout_file(command.argument);
    if (!raw) co_return raw.error();
    if (!report_problems(*raw, std::cout))
        co_return fail(exit_invalid_layout, command.argument + " breaks the home screen's limits (above): fix it and check again");
    std::cout << command.argument << ": no problems\n";
    co_return exit_ok;
}

// The file is read first, so an unreadable one is reported before anything else, and no phone is
// touched until its content has been parsed.
awaitable<int> run_layout_apply(AppState& state, const Command& command) {
    const auto raw = read_layout_file(command.argument);
    if (!raw) co_return raw.error();
    if (command.all) {
        if (command.udid) co_return fail(exit_bad_usage, "--all and --udid exclude each other: choose one");
        // Checked here because apply_to_every_phone does not do it; apply_to_chosen_phone makes
        // the same check itself.
        if (const int status = refuse_problems_before_sending(*raw, command.argument)) co_return status;
        co_return co_await apply_to_every_phone(state, *raw, command.dry_run);
    }
    co_return co_await apply_to_chosen_phone(state, command.udid, *raw, command.argument, command.dry_run);
}

// Seconds since the epoch as local time, so the same backup reads differently under another time
// zone. 32 bytes hold the 19 characters and the terminator.
std::string local_time_text(std::uint64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

// "<device>/<file>", or the file alone for one in the backups folder itself.
std::string backup_name(const json& entry) {
    // An entry without a device gives the bare file name and no leading slash, which is the form
    // run_backups_restore expects.
    const std::string device = entry.value("device", "");
    return (device.empty() ? "" : device + "/") + entry.value("filename", "");
}

awaitable<int> run_backups_list(AppState& state, const Command& command) {
    // Takes its own copy of the folder path, as it runs on a thread of the blocking pool.
    auto list = [root = backups_root(state.data_dir)] { return list_all_backups(root); };
    json entries = json(co_await run_blocking(std::move(list)));
    if (command.json) {
        std::cout << entries.dump(2) << "\n";
        co_return exit_ok;
    }
    // Prints the entries in the order in which list_all_backups returned them.
    for (const auto& entry : entries)
        std::cout << local_time_text(entry.value("timestamp", std::uint64_t{0})) << "  " << entry.value("label", "")
                  << "  " << terminal_text(backup_name(entry)) << "\n";
    co_return exit_ok;
}

awaitable<int> run_backups_restore(AppState& state, const Command& command) {
    // Only the first slash separates; a further one stays in the file name. With no slash,
    // `device` is empty and the whole argument is the file name.
    const auto slash = command.argument.find('/');
    const std::string device = slash == std::string::npos ? "" : command.argument.substr(0, slash);
    const std::string filename = slash == std::string::npos ? command.argument : command.argument.substr(slash + 1);
    const auto raw = co_await restore_backup(state, device, filename);
    if (!raw) co_return fail_with(raw.error(), command.argument);
    // Guards the apply step, which takes the JSON for a layout, against a file that parses but
    // holds something else.
    if (const auto problem = layout_shape_problem(*raw))
        co_return fail(exit_invalid_layout, "The backup " + command.argument + " is not a layout (" + *problem + "): choose another one");
    co_return co_await apply_to_chosen_phone(state, command.udid, *raw, command.argument, false);
}

// A bundle identifier that is a plain file name with ".png" after it: no folder, no hidden or
// special name, not too long for a file system.
bool is_plain_file_name(const std::string& name) {
    // The 4 is the length of ".png". Where NAME_MAX is 255, an identifier of 251 bytes passes and
    // one of 252 does not. Refusing a leading dot also rules out "." and "..".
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
    // EDQUOT is compared by number because std::errc has no name for a full quota.
    if (error == std::errc::no_space_on_device || error.value() == EDQUOT) return "free some space and try again";
    return "choose a folder you can write and try again";
}

// Goes through folder, phone, layout, icons and files in that order, so an unusable folder is
// reported before the phone is asked for anything. Each identifier ends as written, skipped for
// its name, or missing, and the counts at the end tell these apart.
awaitable<int> run_icons_export(AppState& state, const Command& command) {
    const fs::path folder = command.argument;
    std::error_code error;
    fs::create_directories(folder, error);
    // Creating may report no error when the path already exists, so its kind is checked as well.
    if (error || !fs::is_directory(folder, error))
        co_return fail(exit_failure, command.argument + ": not a folder that can be made or written to: choose another one");
    if (const int status = co_await select_phone(state, command.udid)) co_return status;

    ProgressLine progress;
    progress.show("Reading the layout from the iPhone…");
    const auto raw = co_await read_layout(state, LayoutRead::load);
    if (!raw) co_return fail_with(raw.error(), "layout");
    const auto wanted = collect_bundle_ids(*raw);
    // A plain list whose size is the total in the progress text and in the final count.
    const std::vector<std::string> ids(wanted.begin(), wanted.end());
    // The callback refers to `progress` and `ids` in this frame, which stays in place while the
    // fetch is awaited.
    co_await fetch_missing_icons(state, ids, [&](std::size_t attempted) {
        progress.show("Fetching icons " + std::to_string(attempted) + "/" + std::to_string(ids.size()) + "…");
    });
    progress.done();

    std::size_t written = 0;
    std::vector<std::string> skipped;
    // Held for the whole loop, as `icon` points at text found through it. Nothing is awaited in
    // the meantime.
    const auto cache = co_await state.icon_cache.read();
    for (const auto& id : ids) {
        const std::string* icon = cache->find(id);
        // Neither written nor skipped, so a missing icon shows up in the final count. Data that is
        // not valid base64 is treated the same way below.
        if (!icon) continue;
        if (!is_plain_file_name(id)) {
            skipped.push_back(id);
            continue;
        }
        const auto png = plist::base64_decode(*icon);
        if (!png) continue;
        const fs::path file = folder / (id + ".png");
        const auto failed = write_file_atomically(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        // A refused name concerns this icon alone. Other failures, such as a full disk, end the
        // export at once, and the files already written stay.
        if (failed && is_refused_name(failed)) {
            skipped.push_back(id);
            continue;
        }
        if (failed) co_return fail(exit_failure, file.string() + ": " + failed.message() + ": " + write_failure_hint(failed));
        ++written;
    }
    for (const auto& id : skipped) std::cerr << "gridlark: skipped \"" << terminal_text(id) << "\": not usable as a file name\n";
    // Of 40 icons, 37 written and 2 skipped make 39, so one did not arrive and the export fails.
    // With 38 written and 2 skipped it succeeds, because skipped names were already reported
    // above.
    if (written + skipped.size() < ids.size())
        co_return fail(exit_failure, "Exported " + std::to_string(written) + " of " + std::to_string(ids.size()) +
                                         " icons: the iPhone did not send the rest; reconnect it and run the export again");
    std::cout << "Exported " << written << " icons to " << command.argument << "\n";
    co_return exit_ok;
}

// Compares with the full names, group included. A name that fits none of them runs the icon
// export, so a new command needs its line before the last one. Both references must stay valid
// until the coroutine ends.
awaitable<int> dispatch(AppState& state, const Command& command) {
    if (command.name == "devices") co_return co_await run_devices(state, command);
    if (command.name == "layout get") co_return co_await run_layout_get(state, command);
    if (command.name == "layout check") co_return co_await run_layout_check(command);
    if (command.name == "layout apply") co_return co_await run_layout_apply(state, command);
    if (command.name == "backups list") co_return co_await run_backups_list(state, command);
    if (command.name == "backups restore") co_return co_await run_backups_restore(state, command);
    co_return co_await run_icons_export(state, command);
}

}  // namespace

// Settles the socket and the data folder first, then runs the command as one coroutine on this
// thread until it finishes or a signal stops it.
int run_command(const Command& command) {
    auto socket = usbmuxd_socket_from(std::getenv(usbmuxd_address_variable));
    if (!socket) return fail(exit_failure, socket.error());
    const auto data_dir = application_data_dir(user_config_dir());
    if (!data_dir) return fail(exit_failure, "No data folder: set HOME or XDG_CONFIG_HOME to a folder of yours");
    if (auto problem = data_dir_problem(*data_dir)) return fail(exit_failure, *problem);
    // Done before the state exists and the command starts, so no write of this run can be mistaken
    // for an abandoned one.
    remove_abandoned_backup_writes(*data_dir);
    AppState state(*data_dir, std::move(*socket));

    // Stays a failure unless the command or a signal sets something else.
    int status = exit_failure;
    {
        // Lives in an inner scope so that it goes before `state`: destroying it drops the
        // suspended coroutines, which still refer to the state.
        boost::asio::io_context context;
        // Ctrl+C stops the command between two steps: the work on the blocking pool (a backup
        // write) finishes whole, then the command's frames go, and with them any temporary file.
        boost::asio::signal_set interrupts(context, SIGINT, SIGTERM);
        interrupts.async_wait([&](const boost::system::error_code& error, int) {
            // Reached with an error when the finished command cancels the wait; returning keeps
            // its status from being replaced.
            if (error) return;
            status = exit_interrupted;
            context.stop();
        });
        boost::asio::co_spawn(context, dispatch(state, command), [&](std::exception_ptr thrown, int result) {
            // Without this the pending signal wait would count as work, and context.run() would
            // not return after the command is done.
            interrupts.cancel();
            if (thrown) {
                try {
                    std::rethrow_exception(thrown);
                } catch (const std::exception& error) {
                    status = fail(exit_failure, std::string("Failed: ") + error.what());
                }
                // `result` means nothing after an exception, so the status set above must stand.
                return;
            }
            status = result;
        });
        context.run();
        // Waits for the blocking pool while the context and the coroutine frames still exist.
        // After an interrupt this is what lets a started write finish.
        blocking_pool().join();
    }
    std::cout << std::flush;
    return status;
}

}  // namespace gridlark
