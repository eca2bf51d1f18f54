/*
 * Runs spawned coroutines on one private thread until destruction.
 */
#include "shell_runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace gridlark {

ShellRuntime::ShellRuntime()
    : keep_running_{boost::asio::make_work_guard(context_)}, thread_{[this] { context_.run(); }} {}

ShellRuntime::~ShellRuntime() {
    // Stopping must come first: the work guard keeps run() from returning, so join() alone would
    // wait forever.
    context_.stop();
    thread_.join();
}

void ShellRuntime::spawn(boost::asio::awaitable<void> task) {
    boost::asio::co_spawn(context_, std::move(task), boost::asio::detached);
}

}  // namespace gridlark
