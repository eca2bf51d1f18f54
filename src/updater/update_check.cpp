#include "gridlark/updater/update_check.hpp"

#include <iostream>
#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "gridlark/blocking.hpp"
#include "gridlark/updater/staged_executable.hpp"

namespace gridlark {
namespace {

using updater::SelfUpdater;

constexpr const char* no_handle = "App handle not available";

// g++ 12 destroys some temporaries twice when they appear in a co_await expression, so the
// statuses below are passed as named objects.
const UpdateStatus checking = update_status::Checking{};
const UpdateStatus downloading = update_status::Downloading{};
const UpdateStatus ready = update_status::Ready{};

boost::asio::awaitable<void> set_status(UpdateState& state, const UpdateStatus& status) {
    auto guard = co_await state.status.write();
    *guard = status;
}

void print_line(const std::string& line) { std::cerr << line + '\n' << std::flush; }

// Never completes: the shell replaces the process after a restart request.
boost::asio::awaitable<std::string> wait_for_restart() {
    boost::asio::steady_timer forever(co_await boost::asio::this_coro::executor,
                                      boost::asio::steady_timer::time_point::max());
    for (;;) co_await forever.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
}

// Runs the check and answers the status it ends in, setting `Checking` on the way.
boost::asio::awaitable<UpdateStatus> check_outcome(UpdateState& state) {
    const auto handle = *co_await state.app_handle.read();
    if (!handle) co_return update_status::Error{no_handle};
    co_await set_status(state, checking);

    auto updater = SelfUpdater::create(handle->updater_settings(), state.updater_options());
    if (!updater) {
        print_line("Failed to create updater: " + updater.error().message);
        co_return update_status::Error{updater.error().message};
    }

    auto offer = co_await run_blocking([&updater]() noexcept { return updater->check(); });
    if (!offer) {
        print_line("Update check failed: " + offer.error().message);
        co_return update_status::Error{offer.error().message};
    }
    if (!*offer) co_return update_status::UpToDate{};
    co_return update_status::Available{(*offer)->version, (*offer)->notes};
}

}  // namespace

boost::asio::awaitable<void> store_app_handle(std::shared_ptr<UpdateState> state, std::shared_ptr<AppHandle> handle) {
    *co_await state->app_handle.write() = std::move(handle);
}

boost::asio::awaitable<void> check_for_update(std::shared_ptr<UpdateState> state,
                                              std::chrono::steady_clock::duration delay) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
    co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));

    const UpdateStatus outcome = co_await check_outcome(*state);
    co_await set_status(*state, outcome);
}

boost::asio::awaitable<std::string> install_update(std::shared_ptr<UpdateState> state) {
    const auto handle = *co_await state->app_handle.read();
    if (!handle) co_return no_handle;

    // Refused before anything is fetched: the status keeps what the check found.
    const auto executable = handle->current_executable();
    auto replaceable =
        co_await run_blocking([&executable]() noexcept { return updater::check_replaceable(executable); });
    if (!replaceable) co_return replaceable.error().message;

    auto updater = SelfUpdater::create(handle->updater_settings(), state->updater_options());
    if (!updater) co_return updater.error().message;

    auto offer = co_await run_blocking([&updater]() noexcept { return updater->check(); });
    if (!offer) co_return offer.error().message;
    if (!*offer) co_return "No update available";

    co_await set_status(*state, downloading);

    auto installed = co_await run_blocking(
        [&updater, &offer, &executable]() noexcept { return updater->download_and_install(**offer, executable); });
    if (!installed) co_return installed.error().message;

    co_await set_status(*state, ready);
    handle->restart(executable);
    co_return co_await wait_for_restart();
}

}  // namespace gridlark
