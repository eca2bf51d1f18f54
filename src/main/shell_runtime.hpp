#pragma once

#include <thread>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace gridlark {

// A background thread with its own event loop for the window shell's tasks (storing the
// application handle, the update check), so they never wait on the main thread or the server.
class ShellRuntime {
public:
    ShellRuntime();
    ~ShellRuntime();
    ShellRuntime(const ShellRuntime&) = delete;
    ShellRuntime& operator=(const ShellRuntime&) = delete;

    // Starts `task` on the runtime's thread and returns at once. The task must not throw.
    void spawn(boost::asio::awaitable<void> task);

private:
    boost::asio::io_context context_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_;
    std::thread thread_;
};

}  // namespace gridlark
