#pragma once

#include <chrono>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "wirrow/error.hpp"

namespace gridlark {

namespace detail {

template <class T>
boost::asio::awaitable<void> store_outcome(std::optional<wirrow::Result<T>>& outcome, boost::asio::awaitable<wirrow::Result<T>> operation) {
    outcome.emplace(co_await std::move(operation));
}

template <class T>
boost::asio::awaitable<void> race_timer(std::optional<wirrow::Result<T>>& outcome, boost::asio::awaitable<wirrow::Result<T>> operation,
                                        std::chrono::milliseconds limit) {
    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
    const auto winner = co_await (store_outcome(outcome, std::move(operation)) ||
                                  timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable)));
    // The operation lost: what it stored is the cancellation, not an answer.
    if (winner.index() == 1) outcome.reset();
}

}  // namespace detail

// Runs a device operation for at most `limit`. When the time is up the operation is cancelled (its
// connection is then of no further use) and the result is a Socket error, as for a connection that
// broke. The race runs on a strand of its own, so the timer and the operation never run at once.
template <class T>
boost::asio::awaitable<wirrow::Result<T>> with_deadline(boost::asio::awaitable<wirrow::Result<T>> operation,
                                                        std::chrono::milliseconds limit) {
    std::optional<wirrow::Result<T>> outcome;
    auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
    co_await boost::asio::co_spawn(strand, detail::race_timer(outcome, std::move(operation), limit), boost::asio::use_awaitable);
    if (outcome) co_return std::move(*outcome);
    co_return wirrow::WirrowError::socket(make_error_code(boost::asio::error::timed_out));
}

}  // namespace gridlark
