#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "gridlark/app_handle.hpp"
#include "gridlark/async_rw_lock.hpp"
#include "gridlark/updater/self_updater.hpp"

namespace gridlark {

namespace update_status {
struct Idle {};
struct Checking {};
struct Available {
    std::string version;
    std::optional<std::string> body;  // release notes
};
struct UpToDate {};
struct Downloading {};
struct Ready {};
struct Error {
    std::string message;
};
}  // namespace update_status

// What the update service last knew.
using UpdateStatus =
    std::variant<update_status::Idle, update_status::Checking, update_status::Available, update_status::UpToDate,
                 update_status::Downloading, update_status::Ready, update_status::Error>;

// {"status": <variant name>} plus the variant's members; `body` is null when there are no notes.
nlohmann::json status_json(const UpdateStatus& status);

// Shared by the background check (shell runtime) and the update endpoints (server runtime).
class UpdateState {
public:
    // The options reach every updater made for this process; tests pass their own CA.
    explicit UpdateState(updater::UpdaterOptions options = {});

    AsyncRwLock<UpdateStatus> status;
    AsyncRwLock<std::shared_ptr<AppHandle>> app_handle;  // empty until the shell has stored it
    std::atomic_flag installing;                          // set while an install runs

    const updater::UpdaterOptions& updater_options() const { return updater_options_; }

private:
    const updater::UpdaterOptions updater_options_;
};

}  // namespace gridlark
