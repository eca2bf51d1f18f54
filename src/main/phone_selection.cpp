// SPDX-License-Identifier: GPL-3.0-or-later
#include "phone_selection.hpp"

#include <variant>

#include <CLI/CLI.hpp>

#include "command_failure.hpp"
#include "exit_status.hpp"
#include "gridlark/device/device_session.hpp"

namespace gridlark {

using boost::asio::awaitable;

namespace {

// A phone whose name could not be read shows as its UDID followed by empty quotes.
std::string describe(const PhoneFacts& phone) { return phone.device.udid + " \"" + phone.name.value_or("") + "\""; }

}  // namespace

void add_udid_option(CLI::App& app, std::optional<std::string>& udid) {
    app.add_option("--udid", udid, "The phone to use, by its UDID (see: gridlark devices)");
}

// Entries with another connection type are dropped, so a phone that the daemon lists both by USB
// and by network counts once when select_phone counts phones.
awaitable<std::vector<wirrow::UsbmuxdDevice>> usb_phones(const AppState& state) {
    auto devices = co_await list_devices(state);
    std::erase_if(devices, [](const auto& d) { return !std::holds_alternative<wirrow::UsbConnection>(d.connection_type); });
    co_return devices;
}

// A device not on USB is returned without being contacted: no name, and not trusted.
awaitable<PhoneFacts> look_at(const AppState& state, const wirrow::UsbmuxdDevice& device) {
    PhoneFacts facts{device, {}, false};
    if (!std::holds_alternative<wirrow::UsbConnection>(device.connection_type)) co_return facts;
    facts.name = (co_await read_device_name(state, device.udid, device.device_id)).first;
    // Any failure to get the SpringBoard service counts as not trusted, whatever its cause.
    facts.trusted = co_await get_springboard(state, device.udid, device.device_id) ? true : false;
    co_return facts;
}

awaitable<int> select_phone(AppState& state, const std::optional<std::string>& udid) {
    const auto phones = co_await usb_phones(state);
    if (phones.empty()) co_return fail(exit_no_phone, no_phone_text);

    std::optional<wirrow::UsbmuxdDevice> chosen;
    if (udid) {
        for (const auto& phone : phones)
            if (phone.udid == *udid) chosen = phone;
        if (!chosen)
            co_return fail(exit_no_phone, "No iPhone with the UDID " + *udid + " is connected: see gridlark devices for the "
                                          "connected ones");
    } else if (phones.size() == 1) {
        chosen = phones.front();
    } else {
        // Phones are asked one after another. With three attached and one trusting, that one is
        // chosen; with none or two trusting, the error lists all three so that the user can pick a
        // UDID.
        std::vector<PhoneFacts> trusted;
        std::string listed;
        for (const auto& phone : phones) {
            auto facts = co_await look_at(state, phone);
            // Must come before the push_back below, which moves `facts` away.
            listed += (listed.empty() ? "" : ", ") + describe(facts);
            if (facts.trusted) trusted.push_back(std::move(facts));
        }
        if (trusted.size() != 1)
            co_return fail(exit_bad_usage, "Several iPhones are connected (" + listed + "): choose one with --udid UDID");
        chosen = trusted.front().device;
    }

    // Runs however the phone was chosen, even after look_at found it trusted, because look_at
    // leaves the state alone and this call is what records the selection.
    const DeviceCheck check = co_await check_selected_device(state, *chosen, phones.size());
    if (!check.trusted) {
        // The name comes from the state that the check has just used; without one, the message
        // falls back to the UDID.
        const std::optional<std::string> name = *co_await state.device_name.read();
        co_return fail(exit_not_trusted, "The iPhone " + (name ? "\"" + *name + "\"" : chosen->udid) +
                                             " does not trust this computer: unlock it, tap Trust and try again");
    }
    co_return exit_ok;
}

// Reads the state and contacts no phone, so select_phone has to have run first for the name to be
// the chosen phone's.
awaitable<std::string> selected_phone_name(AppState& state) {
    const std::optional<std::string> name = *co_await state.device_name.read();
    co_return name ? "\"" + *name + "\"" : std::string("this iPhone");
}

}  // namespace gridlark
