#include "gridlark/updater/update_check.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "gridlark/blocking.hpp"
#include "gridlark/diagnostics.hpp"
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

// Asks the shell to restart into `executable`. Completes only when that fails, with the reason:
// otherwise the process is replaced while this waits.
boost::asio::awaitable<std::string> restart(AppHandle& handle, std::filesystem::path executable) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::string)>(
        [&handle, executable = std::move(executable)](auto handler) mutable {
            auto caller = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                              boost::asio::execution::outstanding_work.tracked);
            // std::function wants a copyable callback; the handler is called once at most.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            handle.restart(std::move(executable), [shared, caller](std::string failure) {
                boost::asio::post(caller, [shared, failure = std::move(failure)]() mutable {
                    std::move(*shared)(std::move(failure));
                });
            });
        },
        boost::asio::use_awaitable);
}

// Marks an install as running for as long as it lives.
class InstallRunning {
public:
    explicit InstallRunning(UpdateState& state) : state_(state) {}
    InstallRunning(const InstallRunning&) = delete;
    InstallRunning& operator=(const InstallRunning&) = delete;
    ~InstallRunning() { state_.installing.clear(); }

private:
    UpdateState& state_;
};

// Runs the check and answers the status it ends in, setting `Checking` on the way. An
// installation that cannot update itself (the package manager's) asks nobody and stays `Idle`,
// so the page offers nothing it could not install.
boost::asio::awaitable<UpdateStatus> check_outcome(UpdateState& state) {
    const auto handle = *co_await state.app_handle.read();
    if (!handle) co_return update_status::Error{no_handle};
    auto look = [executable = handle->current_executable()]() noexcept { return updater::check_replaceable(executable); };
    if (!co_await run_blocking(std::move(look))) co_return update_status::Idle{};
    co_await set_status(state, checking);

    auto updater = SelfUpdater::create(handle->updater_settings(), state.updater_options());
    if (!updater) {
        diagnostics()->warn("Failed to create updater: {}", updater.error().message);
        co_return update_status::Error{updater.error().message};
    }

    auto check = [&updater, executable = handle->current_executable()] {
        updater::remove_abandoned_updates(executable);
        return updater->check();
    };
    auto offer = co_await run_blocking(std::move(check));
    if (!offer) {
        diagnostics()->warn("Update check failed: {}", offer.error().message);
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

    UpdateStatus outcome;
    try {
        outcome = co_await check_outcome(*state);
    } catch (const std::exception& error) {
        diagnostics()->warn("Update check failed: {}", error.what());
        outcome = update_status::Error{error.what()};
    }
    co_await set_status(*state, outcome);
}

boost::asio::awaitable<std::string> install_update(std::shared_ptr<UpdateState> state) {
    if (state->installing.test_and_set()) co_return "An update is already being installed";
    const InstallRunning running{*state};

    const auto handle = *co_await state->app_handle.read();
    if (!handle) co_return no_handle;

    // Refused before anything is fetched: the status keeps what the check found.
    const auto executable = handle->current_executable();
    auto replaceable =
        co_await run_blocking([&executable]() noexcept { return updater::check_replaceable(executable); });
    if (!replaceable) co_return replaceable.error().message;

    auto updater = SelfUpdater::create(handle->updater_settings(), state->updater_options());
    if (!updater) co_return updater.error().message;

    auto offer = co_await run_blocking([&updater] { return updater->check(); });
    if (!offer) co_return offer.error().message;
    if (!*offer) co_return "No update available";

    co_await set_status(*state, downloading);

    auto installed = co_await run_blocking(
        [&updater, &offer, &executable] { return updater->download_and_install(**offer, executable); });
    if (!installed) {
        // Nothing changed on disk: the release is still on offer, and the page may try again.
        const UpdateStatus offered = update_status::Available{(*offer)->version, (*offer)->notes};
        co_await set_status(*state, offered);
        co_return installed.error().message;
    }

    co_await set_status(*state, ready);
    std::string failure = co_await restart(*handle, executable);
    // Installed all the same: the new version starts with the next launch.
    const UpdateStatus failed = update_status::Error{failure};
    co_await set_status(*state, failed);
    co_return failure;
}

}  // namespace gridlark
