// SPDX-License-Identifier: GPL-3.0-or-later
#include "apply_to_chosen_phone.hpp"

#include <iostream>
#include <vector>

#include "command_failure.hpp"
#include "exit_status.hpp"
#include "fitted_apply.hpp"
#include "gridlark/api/layout_changes.hpp"
#include "layout_problems_report.hpp"
#include "phone_selection.hpp"
#include "progress_line.hpp"
#include "terminal_text.hpp"

namespace gridlark {

using boost::asio::awaitable;

namespace {

// `none` when there are no changes, unless it is empty.
void print_changes(const std::vector<std::string>& changes, const std::string& none) {
    if (changes.empty() && !none.empty()) std::cout << none << "\n";
    for (const auto& change : changes) std::cout << terminal_text(change) << "\n";
}

// Writes the fitted layout to the selected phone with its backups, reads it back and tells what
// the phone changed.
awaitable<int> apply_and_read_back(AppState& state, const PhoneFit& fit, const std::string& what) {
    // The identifiers are read before anything is written, so a phone that cannot give them is
    // left as it was.
    const auto ids = co_await get_device_ids(state);
    if (!ids) co_return fail_with(api_error(ids.error()), what);
    ProgressLine progress;
    progress.show("Writing the layout to the iPhone and reading it back…");
    const PhoneApply applied = co_await apply_fitted(state, *ids, fit);
    // Ends the progress line before any result or failure is printed.
    progress.done();
    if (applied.error) co_return fail_with(*applied.error, what);
    // The fit was worked out from an earlier reading of the home screen and no longer holds.
    // Running the command again reads and fits afresh.
    if (applied.phone_changed)
        co_return fail(exit_failure, "The iPhone's home screen changed while " + what + " was being fitted to it; nothing "
                                     "was sent: run the command again");
    if (applied.read_back_error)
        co_return fail(exit_failure, "The layout was sent, but reading it back failed (" + applied.read_back_error->body.detail +
                                         "): run gridlark layout get to see what the iPhone shows");
    // Differences shown by the phone are printed but do not change the exit status: the layout was
    // written.
    print_changes(applied.changes, "Applied: the iPhone shows the layout as sent");
    co_return exit_ok;
}

}  // namespace

// Goes from cheap to costly: the limits are checked before a phone is selected, and the fit is
// known before anything is written. For the first two steps a nonzero status means that the step
// has already reported its failure, so it is passed on as it is.
awaitable<int> apply_to_chosen_phone(AppState& state, const std::optional<std::string>& udid, const nlohmann::json& raw,
                                     const std::string& what, bool dry_run) {
    if (const int status = refuse_problems_before_sending(raw, what)) co_return status;
    if (const int status = co_await select_phone(state, udid)) co_return status;
    const PhoneFit fit = co_await fit_to_phone(state, raw);
    if (fit.error) co_return fail_with(*fit.error, what);
    // The layout passed the general limits but not those of this phone, hence the status for an
    // invalid layout rather than a plain failure.
    if (fit.unfit) co_return fail(exit_invalid_layout, what + " cannot go on this iPhone: " + *fit.unfit + "; nothing was sent");
    const std::string name = co_await selected_phone_name(state);
    // The empty second argument keeps this silent when the fit has nothing to tell.
    print_changes(describe_fit(fit.fitted, name), "");
    if (!dry_run) co_return co_await apply_and_read_back(state, fit, what);
    // Compares the layout read while fitting with the fitted one, so a dry run shows the effect
    // without another reading.
    print_changes(describe_layout_changes(fit.phone_raw, fit.fitted.raw), "No changes: the iPhone shows this layout already");
    co_return exit_ok;
}

}  // namespace gridlark
