/*
 * Drives run_blocking from small coroutines and checks which thread does the work, where the
 * coroutine resumes, and how a result, plain completion or an exception comes back. Each coroutine
 * goes to run, which hands its co_return value, or the exception that left it, to the test body
 * for checking.
 */
#include "gridlark/blocking.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "run_coroutine.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using test::run;

TEST(RunBlocking, RunsOnThePoolAndResumesOnTheCaller) {
    asio::io_context io;
    const auto caller_thread = std::this_thread::get_id();
    std::optional<std::thread::id> worker_thread;

    // A move-only result: nothing may copy it or need to default-construct it.
    const auto [result, resumed_on_caller] = run(io, [&]() -> asio::awaitable<std::pair<std::unique_ptr<std::string>, bool>> {
        auto result = co_await run_blocking([&]() noexcept {
            worker_thread = std::this_thread::get_id();
            return std::make_unique<std::string>("done");
        });
        // The thread is compared here, after the co_await, because only code inside the coroutine
        // can see where it resumed.
        co_return std::pair{std::move(result), std::this_thread::get_id() == caller_thread};
    }());

    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "done");
    ASSERT_TRUE(worker_thread.has_value());
    EXPECT_NE(*worker_thread, caller_thread);
    EXPECT_TRUE(resumed_on_caller);
}

TEST(RunBlocking, VoidWorkCompletes) {
    bool ran = false;
    // The captures live in a temporary closure that lasts until the end of this statement, so run
    // has to finish the coroutine before it returns.
    run([&]() -> asio::awaitable<void> { co_await run_blocking([&]() noexcept { ran = true; }); }());
    EXPECT_TRUE(ran);
}

TEST(RunBlocking, CarriesAnExceptionBackToTheCaller) {
    bool resumed_after = false;
    const std::string caught = run([&]() -> asio::awaitable<std::string> {
        std::string caught;
        try {
            // A body that only throws would deduce void; the explicit int takes the path that
            // carries a value.
            co_await run_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
            resumed_after = true;
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        // The pool is still there for the next job.
        caught += co_await run_blocking([] { return std::string{" / next"}; });
        co_return caught;
    }());
    EXPECT_FALSE(resumed_after);
    EXPECT_EQ(caught, "disk on fire / next");
}

TEST(RunBlocking, CarriesAnExceptionFromVoidWork) {
    EXPECT_THROW(run([]() -> asio::awaitable<void> { co_await run_blocking([] { throw std::runtime_error("gone"); }); }()),
                 std::runtime_error);
}

}  // namespace
}  // namespace gridlark
