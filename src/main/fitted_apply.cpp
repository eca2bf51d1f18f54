// SPDX-License-Identifier: GPL-3.0-or-later
#include "fitted_apply.hpp"

#include "gridlark/api/layout_changes.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/api/layout_version.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string count_of_apps(std::size_t count) { return std::to_string(count) + (count == 1 ? " app" : " apps"); }

}  // namespace

// Ends in one of three states: `error` set and nothing else filled; `unfit` set, with the phone's
// layout and version but an empty `fitted`; or neither set, and only then is the result ready for
// apply_fitted.
boost::asio::awaitable<PhoneFit> fit_to_phone(AppState& state, const json& raw) {
    PhoneFit fit;
    auto phone = co_await read_layout(state, LayoutRead::look);
    if (!phone) {
        fit.error = phone.error();
        co_return fit;
    }
    fit.phone_raw = std::move(*phone);
    // The version comes from the same reading the layout is fitted to, so a later change on the
    // phone can be noticed against it.
    fit.phone_version = layout_version(fit.phone_raw);
    auto fitted = fit_layout(raw, fit.phone_raw);
    if (!fitted) fit.unfit = fitted.error();
    else fit.fitted = std::move(*fitted);
    co_return fit;
}

// Does not look at `fit.error` or `fit.unfit`; the caller must have ruled both out.
boost::asio::awaitable<PhoneApply> apply_fitted(AppState& state, const DeviceIds& ids, const PhoneFit& fit) {
    PhoneApply outcome;
    const auto applied = co_await apply_layout(state, ids, fit.fitted.raw, fit.phone_version);
    if (!applied) {
        outcome.error = applied.error();
        co_return outcome;
    }
    // A value inside a successful answer means the phone no longer matched the base version, so
    // there is nothing to read back.
    if (*applied) {
        outcome.phone_changed = true;
        co_return outcome;
    }
    const auto read_back = co_await read_layout(state, LayoutRead::after_apply);
    // By now the layout is written, so a failed reading goes into its own field and is not taken
    // for a failed write.
    if (!read_back) outcome.read_back_error = read_back.error();
    else outcome.changes = describe_layout_changes(fit.fitted.raw, *read_back);
    co_return outcome;
}

std::vector<std::string> describe_fit(const FittedLayout& fitted, const std::string& phone_name) {
    std::vector<std::string> lines;
    if (const auto n = fitted.left_out.size())
        lines.push_back(count_of_apps(n) + " of this layout " + (n == 1 ? "is" : "are") + " not on " + phone_name +
                        " and " + (n == 1 ? "was" : "were") + " left out: " + joined(fitted.left_out));
    if (const auto n = fitted.added.size())
        lines.push_back(count_of_apps(n) + " of " + phone_name + " that this layout does not place " + (n == 1 ? "was" : "were") +
                        " kept " + (fitted.added_to_folder ? "in the folder \"Other apps\" on its last page" : "after its last page") +
                        ": " + joined(fitted.added));
    return lines;
}

}  // namespace gridlark
