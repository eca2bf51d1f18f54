// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "gridlark/device/app_state.hpp"
#include "wirrow/usbmuxd.hpp"

namespace CLI {
class App;
}

// Which phone a command works on: the one --udid names, else the only one attached, else the only
// one that trusts this computer.
namespace gridlark {

// Adds --udid, bound to `udid`.
void add_udid_option(CLI::App& app, std::optional<std::string>& udid);

// Every phone attached by USB, in the daemon's order.
boost::asio::awaitable<std::vector<wirrow::UsbmuxdDevice>> usb_phones(const AppState& state);

struct PhoneFacts {
    wirrow::UsbmuxdDevice device;
    std::optional<std::string> name;
    bool trusted = false;
};

// The phone's name and whether its SpringBoard services answer; the state is left alone.
boost::asio::awaitable<PhoneFacts> look_at(const AppState& state, const wirrow::UsbmuxdDevice& device);

// Selects the phone as above and records it in the state as the window's device check does.
// Answers exit_ok, or the exit status after a one-line error (none attached, several to choose
// from, the one named not attached, the one chosen not trusting this computer).
boost::asio::awaitable<int> select_phone(AppState& state, const std::optional<std::string>& udid);

// The selected phone's name in quotes, else "this iPhone".
boost::asio::awaitable<std::string> selected_phone_name(AppState& state);

}  // namespace gridlark
