#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace gridlark {

// The one pool for work that blocks a thread on a disk or on the network. Nothing that can take
// unbounded time (waiting on a child process, say) belongs here: the pool is small, and a
// thread held by such work is a thread the backups and the device cannot have.
boost::asio::thread_pool& blocking_pool();

namespace detail {

template <class F>
using BlockingResult = std::invoke_result_t<F>;

// Runs `work` on the pool and completes on the caller's executor with the result, or with the
// exception `work` threw.
template <class F>
auto post_to_pool(F work) {
    using Result = BlockingResult<F>;
    using Signature = std::conditional_t<std::is_void_v<Result>, void(std::exception_ptr),
                                         void(std::exception_ptr, std::optional<Result>)>;
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, Signature>(
        [](auto handler, F work) {
            auto caller = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                              boost::asio::execution::outstanding_work.tracked);
            boost::asio::post(blocking_pool(), [work = std::move(work), handler = std::move(handler),
                                                caller = std::move(caller)]() mutable {
                std::exception_ptr thrown;
                if constexpr (std::is_void_v<Result>) {
                    try {
                        work();
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                    boost::asio::post(caller, [handler = std::move(handler), thrown]() mutable {
                        std::move(handler)(thrown);
                    });
                } else {
                    std::optional<Result> result;
                    try {
                        result.emplace(work());
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                    boost::asio::post(caller, [handler = std::move(handler), thrown, result = std::move(result)]() mutable {
                        std::move(handler)(thrown, std::move(result));
                    });
                }
            });
        },
        boost::asio::use_awaitable, std::move(work));
}

}  // namespace detail

// Runs `f` on the blocking pool and resumes the caller on its own executor with f's result; an
// exception thrown by `f` is thrown again in the caller.
// Name a job that captures by value and move it in (`auto job = [...]{...};
// co_await run_blocking(std::move(job));`): g++ 12 may destroy a lambda temporary that stands
// inside a co_await expression twice.
template <class F>
boost::asio::awaitable<detail::BlockingResult<F>> run_blocking(F f) {
    if constexpr (std::is_void_v<detail::BlockingResult<F>>) {
        co_await detail::post_to_pool(std::move(f));
    } else {
        auto result = co_await detail::post_to_pool(std::move(f));
        co_return std::move(*result);
    }
}

}  // namespace gridlark
