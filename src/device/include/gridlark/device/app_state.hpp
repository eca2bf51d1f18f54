#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/async_rw_lock.hpp"
#include "gridlark/device/deadlines.hpp"
#include "gridlark/device/icon_cache.hpp"
#include "gridlark/device/phone_locks.hpp"
#include "gridlark/device/url_opener.hpp"
#include "wirrow/usbmuxd.hpp"

namespace gridlark {

// The state shared by every API handler. Each mutable field has its own lock, held only for a
// copy or a store (the icon batch is the one exception, see the icon endpoints).
// Lock order where two are held: current_layout before icon_cache.
class AppState {
public:
    explicit AppState(std::filesystem::path data_dir, std::filesystem::path usbmuxd_socket = wirrow::default_usbmuxd_socket_path,
                      DeviceDeadlines deadlines = {}, std::shared_ptr<const UrlOpener> url_opener = system_url_opener(),
                      std::optional<std::string> phone_udid = std::nullopt,
                      std::shared_ptr<PhoneLocks> phone_locks = std::make_shared<PhoneLocks>());

    const std::filesystem::path data_dir;
    // Where the usbmuxd daemon listens.
    const std::filesystem::path usbmuxd_socket;
    const DeviceDeadlines deadlines;
    const std::shared_ptr<const UrlOpener> url_opener;
    // The one phone this state is for, when a caller chose it by UDID; without it the state is
    // for the first phone on USB. Each phone's state keeps its own name, layouts and backups.
    const std::optional<std::string> phone_udid;

    // The phone whose last full check reached its SpringBoard services.
    AsyncRwLock<std::optional<std::string>> device_udid;
    // The usbmuxd device number of the phone the last check selected.
    AsyncRwLock<std::optional<std::uint32_t>> device_id;
    // "DeviceName" as lockdown reported it in the last full check.
    AsyncRwLock<std::optional<std::string>> device_name;
    // The layout (the `raw` array) last read, applied or restored.
    AsyncRwLock<std::optional<nlohmann::json>> current_layout;
    // Held by each apply from its read of the phone to the end of its write; one set for the
    // states of every phone, so that a phone reached with and without its UDID has one lock.
    const std::shared_ptr<PhoneLocks> phone_locks;
    // The icons fetched from the phone, least recently used ones dropped beyond its bound;
    // emptied when no phone is attached.
    AsyncRwLock<IconCache> icon_cache;
    // The state of each phone chosen by UDID so far, made from this one's settings on first use.
    AsyncRwLock<std::map<std::string, std::shared_ptr<AppState>>> phones;
};

// The state for the phone `udid`, made on first use with the settings of `state`.
boost::asio::awaitable<std::shared_ptr<AppState>> phone_state(AppState& state, const std::string& udid);

}  // namespace gridlark
