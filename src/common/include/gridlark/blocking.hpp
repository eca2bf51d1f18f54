#pragma once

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

// The one pool for work that blocks a thread: file access, waiting on a child process.
boost::asio::thread_pool& blocking_pool();

// Runs `f` on the blocking pool and resumes the caller on its own executor with f's result.
// `f` must not throw (it runs on a pool thread, where an exception would end the process):
// pass noexcept work that reports failure in its return value.
// Name a job that captures by value and move it in (`auto job = [...]{...};
// co_await run_blocking(std::move(job));`): g++ 12 may destroy a lambda temporary that stands
// inside a co_await expression twice.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
    using Result = std::invoke_result_t<F>;
    constexpr auto signature_of = [] {
        if constexpr (std::is_void_v<Result>) return static_cast<void (*)()>(nullptr);
        else return static_cast<void (*)(Result)>(nullptr);
    };
    using Signature = std::remove_pointer_t<decltype(signature_of())>;

    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, Signature>(
        [](auto handler, F work) {
            auto caller = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                              boost::asio::execution::outstanding_work.tracked);
            boost::asio::post(blocking_pool(), [work = std::move(work), handler = std::move(handler),
                                                caller = std::move(caller)]() mutable {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    boost::asio::post(caller, std::move(handler));
                } else {
                    boost::asio::post(caller, [handler = std::move(handler), result = work()]() mutable {
                        std::move(handler)(std::move(result));
                    });
                }
            });
        },
        boost::asio::use_awaitable, std::move(f));
}

}  // namespace gridlark
