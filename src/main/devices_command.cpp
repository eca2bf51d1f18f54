// SPDX-License-Identifier: GPL-3.0-or-later
// `devices`: every phone the daemon sees, with its connection and whether it trusts this computer.
#include <iostream>
#include <string>
#include <variant>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "command_failure.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "gridlark/device/device_session.hpp"
#include "phone_selection.hpp"
#include "terminal_text.hpp"

namespace gridlark {

namespace {

using json = nlohmann::json;
using boost::asio::awaitable;

std::string connection_name(const wirrow::Connection& connection) {
    if (std::holds_alternative<wirrow::UsbConnection>(connection)) return "USB";
    if (std::holds_alternative<wirrow::NetworkConnection>(connection)) return "Network";
    return "unknown";
}

// Asks the phones one after another and gathers the answers as JSON first, so both output forms
// show the same facts.
awaitable<int> run_devices(AppState& state, const CommonOptions& common) {
    json listed = json::array();
    for (const auto& device : co_await list_devices(state)) {
        const PhoneFacts facts = co_await look_at(state, device);
        // A name that could not be learned is null in the JSON; the text listing below turns it
        // into an empty last column.
        listed.push_back(json{{"name", facts.name ? json(*facts.name) : json(nullptr)},
                              {"udid", device.udid},
                              {"connection", connection_name(device.connection_type)},
                              {"trusted", facts.trusted}});
    }
    if (common.json) {
        std::cout << listed.dump(2) << "\n";
        co_return exit_ok;
    }
    // The notice goes to stderr, so stdout stays empty for a script. An empty list still counts as
    // success, and with JSON it is just "[]".
    if (listed.empty()) std::cerr << "gridlark: " << no_phone_text << "\n";
    for (const auto& phone : listed)
        std::cout << terminal_text(phone["udid"].get<std::string>()) << "  " << phone["connection"].get<std::string>() << "  "
                  << (phone["trusted"].get<bool>() ? "trusted" : "not trusted") << "  "
                  << terminal_text(phone["name"].is_string() ? phone["name"].get<std::string>() : "") << "\n";
    co_return exit_ok;
}

}  // namespace

void add_devices_command(CLI::App& app, const SharedCommonOptions& common, Command& chosen) {
    CLI::App* devices =
        app.add_subcommand("devices", "List the phones usbmuxd sees: name, UDID, connection, trusted or not");
    // The callback runs during the parse, after this function has returned: `chosen` is held by
    // reference and must still exist then, while `common` is a shared copy.
    devices->callback([&chosen, common] {
        // run_devices gets a plain reference to the options, so the stored command, which owns
        // them, must live until the awaitable has finished.
        chosen = [common](AppState& state) { return run_devices(state, *common); };
    });
}

}  // namespace gridlark
