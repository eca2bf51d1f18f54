/*
 * Runs the launcher as a child process and watches a pidfd through asio, so no thread blocks while
 * it runs. An open takes a slot, spawns the child, then races its exit against a timer. When the
 * exit comes first, the child is reaped and its status decides the answer. When the timer does,
 * the open reports success and passes child and slot to a detached coroutine that reaps later.
 */
#include "gridlark/device/url_opener.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

extern char** environ;

namespace gridlark {

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
// Errors come back as values, not exceptions. In a `||` race an operation that throws does not
// win, so this lets whichever wait finishes first decide.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::string system_text(int error) { return std::generic_category().message(error); }

// One place among the launchers allowed to run at once, held until the launcher is reaped.
class Slot {
public:
    // Adding before comparing means two callers cannot both get the last place. With a max of 4
    // and four running, fetch_add returns 4, so the caller undoes its increment and gets nothing.
    static std::optional<Slot> take(const std::shared_ptr<std::atomic<int>>& running, int max) {
        if (running->fetch_add(1) >= max) {
            running->fetch_sub(1);
            return std::nullopt;
        }
        return Slot{running};
    }
    // Leaves the source's pointer null, so its destructor skips the decrement and one place is
    // given back once.
    Slot(Slot&& other) noexcept : running_(std::move(other.running_)) {}
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
        if (running_) running_->fetch_sub(1);
    }

private:
    explicit Slot(std::shared_ptr<std::atomic<int>> running) : running_(std::move(running)) {}
    std::shared_ptr<std::atomic<int>> running_;
};

// A started launcher: its pid, and a descriptor that turns readable when it exits.
struct Child {
    pid_t pid;
    // Owns the pidfd and closes it on destruction. Closing it does not reap the process; that
    // takes reap().
    asio::posix::stream_descriptor exited;
};

// Returns nothing on success, with `pid` set, or else the error text.
std::optional<std::string> spawn(const std::string& launcher, const std::string& url, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#ifdef __GLIBC__
    // The launcher may start a long-lived browser: it must not inherit the server's sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // argv needs mutable char pointers, hence the copies.
    std::string program = launcher;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // The error number is the return value, so errno is not consulted.
    const int error = posix_spawnp(&pid, launcher.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return "failed to run " + launcher + " " + url + ": " + system_text(error);
    return std::nullopt;
}

// Collects the exit status of a child whose descriptor turned readable.
int reap(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait before the child is collected, so EINTR tries again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Waits for a launcher that outlived its request, so it never lingers as a zombie.
asio::awaitable<void> reap_when_done(Child child, Slot) {
    // The unnamed Slot lives in this coroutine's frame, so the launcher keeps counting against the
    // limit until it has been reaped.
    co_await child.exited.async_wait(asio::posix::descriptor_base::wait_read, use_tuple);
    reap(child.pid);
}

class SystemUrlOpener final : public UrlOpener {
public:
    explicit SystemUrlOpener(LauncherPolicy policy) : policy_(std::move(policy)) {}

    asio::awaitable<std::optional<std::string>> open(std::string url) const override {
        auto slot = Slot::take(running_, policy_.max_running);
        if (!slot) co_return "too many addresses are being opened at once";

        pid_t pid = 0;
        if (auto failure = spawn(policy_.launcher, url, pid)) co_return failure;
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) {
            // Without a descriptor to wait on, nothing would reap it: end it instead.
            const int error = errno;
            ::kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait is short. errno was saved first
            // because both calls may overwrite it.
            reap(pid);
            co_return "failed to watch " + policy_.launcher + ": " + system_text(error);
        }
        const auto executor = co_await asio::this_coro::executor;
        Child child{pid, asio::posix::stream_descriptor{executor, pidfd}};

        asio::steady_timer patience{executor, policy_.answer_after};
        // Index 0 is the launcher's exit, index 1 the timer. The losing wait is cancelled, which
        // does not touch the launcher itself.
        const auto first = co_await (child.exited.async_wait(asio::posix::descriptor_base::wait_read, use_tuple) ||
                                     patience.async_wait(use_tuple));
        if (first.index() == 0 && std::get<0>(std::get<0>(first))) co_return "failed to watch " + policy_.launcher;
        if (first.index() == 1) {
            asio::co_spawn(executor, reap_when_done(std::move(child), std::move(*slot)), asio::detached);
            co_return std::nullopt;
        }

        // The descriptor is readable, so the child has ended and waitpid has a status to collect
        // at once.
        const int status = reap(pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) co_return std::nullopt;
        // An exit code of 3 reads "exit status: 3"; a launcher ended by SIGKILL reads "killed by
        // signal 9".
        const std::string outcome = WIFEXITED(status) ? "exit status: " + std::to_string(WEXITSTATUS(status))
                                                      : "killed by signal " + std::to_string(WTERMSIG(status));
        co_return policy_.launcher + " " + url + " failed with " + outcome;
    }

private:
    const LauncherPolicy policy_;
    // Shared with the slots, because a detached reaper may still hold one after this opener is
    // gone.
    const std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace

std::shared_ptr<const UrlOpener> system_url_opener(LauncherPolicy policy) {
    return std::make_shared<const SystemUrlOpener>(std::move(policy));
}

}  // namespace gridlark
