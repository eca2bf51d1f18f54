#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>

#include "gridlark/device/app_state.hpp"
#include "wirrow/usbmuxd.hpp"
#include "wirrow/services/springboardservices.hpp"

namespace gridlark {

// What a device check found. Without `udid` nothing is attached (or the daemon could not be
// asked) and the other members mean nothing.
struct DeviceCheck {
    std::optional<std::string> udid;
    std::size_t device_count = 0;  // phones attached by USB
    std::uint32_t device_id = 0;   // the selected phone's usbmuxd number
    bool trusted = false;          // its SpringBoard services can be reached
};

struct DeviceIds {
    std::string udid;
    std::uint32_t device_id = 0;
};

// "Failed to connect to SpringBoard: " and the device error's message.
struct SessionError {
    std::string text;
};
[[noreturn]] void throw_exception_from_error(const SessionError& error, const boost::source_location& location);

// Lists the attached phones, selects the state's own phone (else the first one on USB) and
// records it in the state; asks the phone only when it is not the trusted device already. Never
// fails: failures show in the result, and the state's own phone not attached is no phone.
boost::asio::awaitable<DeviceCheck> check_device(AppState& state);

// Selects `device` (one of `device_count` on USB) and records it in the state, as a check does
// with the first phone on USB.
boost::asio::awaitable<DeviceCheck> check_selected_device(AppState& state, const wirrow::UsbmuxdDevice& device,
                                                          std::size_t device_count);

// Every phone the daemon sees, on USB or the network, in its order; empty when it cannot be asked.
boost::asio::awaitable<std::vector<wirrow::UsbmuxdDevice>> list_devices(const AppState& state);

// "DeviceName" from lockdown; nothing when the phone cannot be reached or the value is no text.
// The second member tells whether lockdown could be reached at all.
boost::asio::awaitable<std::pair<std::optional<std::string>, bool>> read_device_name(const AppState& state,
                                                                                       const std::string& udid,
                                                                                       std::uint32_t device_id);

// Why a device operation has no phone to act on.
enum class DeviceError {
    no_device,  // no trusted phone is known
};
[[noreturn]] void throw_exception_from_error(DeviceError error, const boost::source_location& location);

// The selected phone, or no_device when no trusted phone is known.
boost::asio::awaitable<boost::system::result<DeviceIds, DeviceError>> get_device_ids(AppState& state);

// Opens the whole chain to the phone's SpringBoard services, within the state's connect deadline.
boost::asio::awaitable<boost::system::result<wirrow::SpringBoardServicesClient, SessionError>> get_springboard(
    const AppState& state, const std::string& udid, std::uint32_t device_id);

}  // namespace gridlark
