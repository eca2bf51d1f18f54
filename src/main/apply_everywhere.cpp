// SPDX-License-Identifier: GPL-3.0-or-later
#include "apply_everywhere.hpp"
#include "terminal_text.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "command_failure.hpp"
#include "exit_status.hpp"
#include "fitted_apply.hpp"
#include "gridlark/device/device_session.hpp"
#include "phone_selection.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

// `took` feeds the exit status and `text` is the end of the phone's printed line. In a dry run
// `took` means that the layout would fit.
struct PhoneOutcome {
    bool took = false;
    std::string text;
};

// Starts with a space because it is appended to "applied" or "would be applied": two names give "
// with 2 apps left out (A, B)", and none give an empty string.
std::string left_out_text(const FittedLayout& fitted) {
    const std::size_t n = fitted.left_out.size();
    if (n == 0) return "";
    std::string names;
    for (const auto& name : fitted.left_out) names += (names.empty() ? "" : ", ") + name;
    return " with " + std::to_string(n) + (n == 1 ? " app" : " apps") + " left out (" + names + ")";
}

// The whole road for one phone, in its own state so that its backups go to its own folder.
boost::asio::awaitable<PhoneOutcome> apply_to_phone(AppState& phone, const wirrow::UsbmuxdDevice& device,
                                                    std::size_t device_count, const json& raw, bool dry_run) {
    // Each step needs the one before it, and the first that fails ends the road for this phone
    // with its reason as text. The other phones go on.
    const DeviceCheck check = co_await check_selected_device(phone, device, device_count);
    if (!check.trusted) co_return PhoneOutcome{false, "not trusted, skipped: unlock it, tap Trust and run the command again"};
    const PhoneFit fit = co_await fit_to_phone(phone, raw);
    if (fit.error) co_return PhoneOutcome{false, "failed: could not read its layout (" + fit.error->body.detail + ")"};
    if (fit.unfit) co_return PhoneOutcome{false, "failed: the layout cannot go on it: " + *fit.unfit};
    // A dry run leaves here, before the step that writes to the phone.
    if (dry_run) co_return PhoneOutcome{true, "would be applied" + left_out_text(fit.fitted)};

    const auto ids = co_await get_device_ids(phone);
    if (!ids) co_return PhoneOutcome{false, "failed: " + api_error(ids.error()).body.detail};
    const PhoneApply applied = co_await apply_fitted(phone, *ids, fit);
    if (applied.error) co_return PhoneOutcome{false, "failed: " + applied.error->body.detail};
    if (applied.phone_changed) co_return PhoneOutcome{false, "failed: its home screen changed meanwhile; nothing was sent"};
    if (applied.read_back_error)
        co_return PhoneOutcome{false, "failed: sent, but reading it back failed (" + applied.read_back_error->body.detail + ")"};
    // Any difference counts as a failure here, whereas apply_to_chosen_phone prints the
    // differences and still answers success.
    if (!applied.changes.empty())
        co_return PhoneOutcome{false, "failed: it shows " + std::to_string(applied.changes.size()) +
                                          " differences from what was sent, the first: " + applied.changes.front()};
    co_return PhoneOutcome{true, "applied" + left_out_text(fit.fitted)};
}

}  // namespace

// Starts one coroutine per phone and then sleeps on a timer until the last of them has finished.
// They use this frame's locals by reference, so it must not return earlier.
boost::asio::awaitable<int> apply_to_every_phone(AppState& state, const json& raw, bool dry_run) {
    const auto devices = co_await usb_phones(state);
    if (devices.empty()) co_return fail(exit_no_phone, no_phone_text);

    const auto executor = co_await boost::asio::this_coro::executor;
    // Never expires by itself; it serves as a signal, and cancelling it wakes the wait below.
    boost::asio::steady_timer all_done(executor, boost::asio::steady_timer::time_point::max());
    // Set to the full count before any start. Counting up inside the loop could reach zero early,
    // as a phone may finish while the next one's state is still awaited.
    std::size_t running = devices.size();
    bool every_phone_took_it = true;
    for (const auto& device : devices) {
        auto phone = co_await phone_state(state, device.udid);
        // `phone` and `device` are copied because they belong to one pass of the loop; the rest
        // lives in the enclosing frame.
        auto one = [&, phone, device]() -> boost::asio::awaitable<void> {
            PhoneOutcome outcome;
            try {
                outcome = co_await apply_to_phone(*phone, device, devices.size(), raw, dry_run);
            } catch (const std::exception& error) {
                // Turns an exception into this phone's outcome. If it escaped, the countdown below
                // would be skipped and the wait would not end.
                outcome = PhoneOutcome{false, std::string("failed: ") + error.what()};
            }
            const std::optional<std::string> name = *co_await phone->device_name.read();
            // The line is put together first and written in one piece, with the name from the
            // phone made fit for a terminal.
            std::cout << terminal_text(device.udid + (name ? " \"" + *name + "\"" : std::string()) + ": " + outcome.text) + "\n"
                      << std::flush;
            every_phone_took_it = every_phone_took_it && outcome.took;
            if (--running == 0) all_done.cancel();
        };
        // Hands over the lambda itself, not the result of calling it, so that its captures live as
        // long as the coroutine that uses them.
        boost::asio::co_spawn(executor, std::move(one), boost::asio::detached);
    }
    // The cancel arrives as an error code; as_tuple returns it as a value, where plain
    // use_awaitable would throw.
    co_await all_done.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return every_phone_took_it ? exit_ok : exit_failure;
}

}  // namespace gridlark
