#include "gridlark/blocking.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace gridlark {
namespace {

namespace asio = boost::asio;

TEST(RunBlocking, RunsOnThePoolAndResumesOnTheCaller) {
    asio::io_context io;
    const auto caller_thread = std::this_thread::get_id();
    std::optional<std::thread::id> worker_thread;
    std::optional<bool> resumed_on_caller;
    std::unique_ptr<std::string> result;

    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            // A move-only result: nothing may copy it or need to default-construct it.
            result = co_await run_blocking([&]() noexcept {
                worker_thread = std::this_thread::get_id();
                return std::make_unique<std::string>("done");
            });
            resumed_on_caller = std::this_thread::get_id() == caller_thread;
        },
        asio::detached);
    io.run();  // must not return before the pool has answered

    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "done");
    ASSERT_TRUE(worker_thread.has_value());
    EXPECT_NE(*worker_thread, caller_thread);
    EXPECT_TRUE(resumed_on_caller.value_or(false));
}

TEST(RunBlocking, VoidWorkCompletes) {
    asio::io_context io;
    bool ran = false;
    bool resumed = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await run_blocking([&]() noexcept { ran = true; });
            resumed = true;
        },
        asio::detached);
    io.run();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(resumed);
}

TEST(RunBlocking, CarriesAnExceptionBackToTheCaller) {
    asio::io_context io;
    std::string caught;
    bool resumed_after = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            try {
                co_await run_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
                resumed_after = true;
            } catch (const std::runtime_error& error) {
                caught = error.what();
            }
            // The pool is still there for the next job.
            caught += co_await run_blocking([] { return std::string{" / next"}; });
        },
        asio::detached);
    io.run();
    EXPECT_FALSE(resumed_after);
    EXPECT_EQ(caught, "disk on fire / next");
}

TEST(RunBlocking, CarriesAnExceptionFromVoidWork) {
    asio::io_context io;
    bool caught = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            try {
                co_await run_blocking([] { throw std::runtime_error("gone"); });
            } catch (const std::runtime_error&) {
                caught = true;
            }
        },
        asio::detached);
    io.run();
    EXPECT_TRUE(caught);
}

}  // namespace
}  // namespace gridlark
