#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace wirrow_test {

// Runs one coroutine on `context` until it finishes. A test that hangs fails after `limit` instead
// of blocking the suite.
template <class T>
T run(boost::asio::io_context& context, boost::asio::awaitable<T> operation,
      std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::optional<T> result;
    std::exception_ptr failure;
    // co_spawn's completion wants a default-constructible value, which not every result has.
    auto wrapped = [](boost::asio::awaitable<T> inner) -> boost::asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    boost::asio::co_spawn(context, wrapped(std::move(operation)),
                          [&](std::exception_ptr error, std::optional<T> value) {
                              failure = error;
                              result = std::move(value);
                          });
    context.restart();
    context.run_for(limit);
    if (failure) std::rethrow_exception(failure);
    if (!result) throw std::runtime_error("operation did not finish in time");
    return std::move(*result);
}

template <class T>
T run(boost::asio::awaitable<T> operation, std::chrono::seconds limit = std::chrono::seconds(30)) {
    boost::asio::io_context context;
    return run(context, std::move(operation), limit);
}

}  // namespace wirrow_test
