#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace gridlark::test {

// Runs one coroutine on `context`, and whatever work it starts there, until all of it is done, and
// returns the coroutine's result; an exception it throws is thrown here. A test that hangs fails
// after `limit` instead of blocking the suite.
template <class T>
T run(boost::asio::io_context& context, boost::asio::awaitable<T> operation,
      std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::optional<T> result;
    std::exception_ptr failure;
    bool finished = false;
    // co_spawn's completion wants a default-constructible value, which not every result has.
    auto wrapped = [](boost::asio::awaitable<T> inner) -> boost::asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    boost::asio::co_spawn(context, wrapped(std::move(operation)),
                          [&](std::exception_ptr error, std::optional<T> value) {
                              failure = error;
                              result = std::move(value);
                              finished = true;
                          });
    context.restart();
    context.run_for(limit);
    if (!finished) throw std::runtime_error("operation did not finish in time");
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

inline void run(boost::asio::io_context& context, boost::asio::awaitable<void> operation,
                std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto with_value = [](boost::asio::awaitable<void> inner) -> boost::asio::awaitable<bool> {
        co_await std::move(inner);
        co_return true;
    };
    (void)run(context, with_value(std::move(operation)), limit);
}

template <class T>
T run(boost::asio::awaitable<T> operation, std::chrono::seconds limit = std::chrono::seconds(30)) {
    boost::asio::io_context context;
    return run(context, std::move(operation), limit);
}

}  // namespace gridlark::test
