/*
 * Asks the usbmuxd daemon which phones are attached, picks one and finds out whether it accepts a
 * SpringBoard connection. check_device selects the phone; check_selected_device stores its id,
 * name and udid in the state, where get_device_ids finds them later. The udid is stored here only
 * after SpringBoard was reached, so a later check of the same phone skips both connections. Failed
 * steps come back as values, not as exceptions.
 */
#include "gridlark/device/device_session.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "gridlark/device/deadline.hpp"
#include "wirrow/services/lockdown.hpp"
#include "wirrow/usbmuxd.hpp"

namespace gridlark {

namespace {

constexpr const char* check_label = "tilebay-check";
constexpr const char* session_label = "tilebay";

wirrow::UsbmuxdAddr daemon_address(const AppState& state) {
    return wirrow::UsbmuxdAddr(wirrow::UsbmuxdAddr::UnixSocket{state.usbmuxd_socket.string()});
}

// The phones attached by USB, in the daemon's order; empty when the daemon cannot be asked.
boost::asio::awaitable<std::vector<wirrow::UsbmuxdDevice>> list_usb_devices(const AppState& state) {
    auto devices = co_await list_devices(state);
    std::erase_if(devices, [](const auto& device) { return !std::holds_alternative<wirrow::UsbConnection>(device.connection_type); });
    co_return devices;
}

}  // namespace

// Connecting and listing each get the daemon deadline anew. A failure of either gives an empty
// list, so a caller cannot tell it from no phone attached.
boost::asio::awaitable<std::vector<wirrow::UsbmuxdDevice>> list_devices(const AppState& state) {
    auto connection = co_await with_deadline(daemon_address(state).connect(0), state.deadlines.daemon);
    if (!connection) co_return std::vector<wirrow::UsbmuxdDevice>{};
    auto devices = co_await with_deadline(connection->get_devices(), state.deadlines.daemon);
    if (!devices) co_return std::vector<wirrow::UsbmuxdDevice>{};
    co_return std::move(*devices);
}

// The flag tells whether lockdown was reached: {empty, false} means it was not, {empty, true} that
// it was but gave no text as the name.
boost::asio::awaitable<std::pair<std::optional<std::string>, bool>> read_device_name(const AppState& state,
                                                                                       const std::string& udid,
                                                                                       std::uint32_t device_id) {
    wirrow::UsbmuxdProvider provider(daemon_address(state), 0, udid, device_id, check_label);
    auto lockdown = co_await with_deadline(wirrow::LockdownClient::connect(provider), state.deadlines.connect);
    if (!lockdown) co_return std::pair{std::optional<std::string>{}, false};
    auto value = co_await with_deadline(lockdown->get_value("DeviceName", std::nullopt), state.deadlines.request);
    if (value)
        if (const auto* name = value->get_if<std::string>()) co_return std::pair{std::optional<std::string>{*name}, true};
    co_return std::pair{std::optional<std::string>{}, true};
}

// Boost's result finds this by argument-dependent lookup when value() is called on a failed
// result, and so turns the error into an exception.
void throw_exception_from_error(const SessionError& error, const boost::source_location&) {
    throw std::runtime_error(error.text);
}

void throw_exception_from_error(DeviceError, const boost::source_location&) {
    throw std::runtime_error("No device connected");
}

boost::asio::awaitable<DeviceCheck> check_device(AppState& state) {
    const auto devices = co_await list_usb_devices(state);
    if (devices.empty()) {
        // Its icons go with the phone; they are fetched again when one is attached.
        (co_await state.icon_cache.write())->clear();
        co_return DeviceCheck{};
    }
    // With phone_udid set, only that phone will do; otherwise the daemon's first one is taken.
    // With three phones attached and no phone_udid, the first is checked and the count passed on
    // is 3.
    const auto selected = state.phone_udid ? std::find_if(devices.begin(), devices.end(),
                                                          [&](const auto& device) { return device.udid == *state.phone_udid; })
                                           : devices.begin();
    if (selected == devices.end()) co_return DeviceCheck{};
    co_return co_await check_selected_device(state, *selected, devices.size());
}

boost::asio::awaitable<DeviceCheck> check_selected_device(AppState& state, const wirrow::UsbmuxdDevice& device,
                                                          std::size_t device_count) {
    // The id is stored before the early return below, because a phone plugged in again keeps its
    // udid but gets a new device id.
    DeviceCheck check{device.udid, device_count, device.device_id, false};
    *co_await state.device_id.write() = check.device_id;
    if (*co_await state.device_udid.read() == check.udid) {
        check.trusted = true;
        co_return check;
    }

    auto [name, reached] = co_await read_device_name(state, *check.udid, check.device_id);
    // An unreached phone leaves the stored name alone; a reached one without a name empties it.
    if (!reached) co_return check;
    *co_await state.device_name.write() = std::move(name);

    if (co_await get_springboard(state, *check.udid, check.device_id)) {
        *co_await state.device_udid.write() = check.udid;
        check.trusted = true;
    }
    co_return check;
}

boost::asio::awaitable<boost::system::result<DeviceIds, DeviceError>> get_device_ids(AppState& state) {
    // Copied out, since each read guard lives only to the end of its statement.
    const std::optional<std::string> udid = *co_await state.device_udid.read();
    const std::optional<std::uint32_t> device_id = *co_await state.device_id.read();
    if (!udid || !device_id) co_return DeviceError::no_device;
    co_return DeviceIds{*udid, *device_id};
}

boost::asio::awaitable<boost::system::result<wirrow::SpringBoardServicesClient, SessionError>> get_springboard(
    const AppState& state, const std::string& udid, std::uint32_t device_id) {
    wirrow::UsbmuxdProvider provider(daemon_address(state), 0, udid, device_id, session_label);
    auto client = co_await with_deadline(wirrow::SpringBoardServicesClient::connect(provider), state.deadlines.connect);
    if (!client) co_return SessionError{"Failed to connect to SpringBoard: " + client.error().message()};
    co_return std::move(*client);
}

}  // namespace gridlark
