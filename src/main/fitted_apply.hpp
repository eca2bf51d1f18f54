// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/api/layout_fit.hpp"
#include "gridlark/device/app_state.hpp"
#include "gridlark/device/device_session.hpp"
#include "gridlark/api/api_error.hpp"

// A layout written to a phone as the command line does it: fitted to the phone's own home screen
// first, then applied with its backups and read back.
namespace gridlark {

struct PhoneFit {
    std::optional<ApiError> error;   // the phone's layout could not be read
    std::optional<std::string> unfit;  // why the layout cannot go on this phone
    FittedLayout fitted;
    nlohmann::json phone_raw;   // what the phone holds
    std::string phone_version;  // its version, the base of the apply
};

// Reads the selected phone's layout (no backup) and fits `raw` to it.
boost::asio::awaitable<PhoneFit> fit_to_phone(AppState& state, const nlohmann::json& raw);

struct PhoneApply {
    std::optional<ApiError> error;  // the write failed
    bool phone_changed = false;     // the phone changed since the fit: nothing was written
    std::optional<ApiError> read_back_error;  // written, but not read back
    std::vector<std::string> changes;  // where the phone shows something else than it was sent
};

// Writes the fitted layout to the phone `ids` (backups "pre-push" and "replaced"), unless the phone
// changed since the fit, then reads it back (backup "applied") and compares.
boost::asio::awaitable<PhoneApply> apply_fitted(AppState& state, const DeviceIds& ids, const PhoneFit& fit);

// "3 apps of this layout are not on Mia's iPhone and were left out: Chess, Tides, Atlas", and the
// same for the phone's own apps kept; nothing when neither happened.
std::vector<std::string> describe_fit(const FittedLayout& fitted, const std::string& phone_name);

}  // namespace gridlark
