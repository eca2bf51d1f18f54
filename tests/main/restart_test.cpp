#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "process.hpp"
#include "shell_app_handle.hpp"

namespace gridlark {
namespace {

// Runs queued tasks on the calling thread, standing in for the toolkit's event loop.
class InlineWindow final : public Window {
public:
    void open(const WindowSpec&) override {}
    void run() override {}
    void dispatch(std::function<void()> task) override { task(); }
};

// Forks, runs `act` in the child with its standard output on a pipe, and returns what the child
// (or whatever replaced it) printed, plus its exit status.
std::pair<std::string, int> output_of_child(const std::function<void()>& act) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {"pipe failed", -1};
    std::fflush(nullptr);  // or the child inherits, and later prints, what the test runner has buffered
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        act();
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Descriptors of the kind a running application holds, opened without close-on-exec.
void open_inheritable_descriptors() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ::listen(listener, 1);
    int spare_pipe[2];
    if (::pipe(spare_pipe) != 0) ::_exit(126);
}

TEST(Restart, StartsTheExecutableWithOnlyStandardStreams) {
    const auto [output, status] = output_of_child([] {
        open_inheritable_descriptors();
        ShellAppHandle handle{{}, {}, std::make_shared<InlineWindow>()};
        handle.restart(FD_PROBE, [](std::string) {});
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "argc=1 fds=0,1,2 children=0\n");
}

// The web engine's processes are children of the application: after the restart they would be
// left behind, running or as zombies nobody reaps.
TEST(Restart, LeavesNoChildrenOfTheOldProcessBehind) {
    const auto [output, status] = output_of_child([] {
        for (int i = 0; i < 2; ++i) {
            if (::fork() == 0) {
                ::close_range(0, ~0U, 0);
                ::alarm(10);  // a stand-in that ends by itself if nobody ends it
                ::pause();
                ::_exit(0);
            }
        }
        if (::fork() == 0) ::_exit(0);  // one that has already ended
        ShellAppHandle handle{{}, {}, std::make_shared<InlineWindow>()};
        handle.restart(FD_PROBE, [](std::string) {});
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "argc=1 fds=0,1,2 children=0\n");
}

TEST(Restart, ReportsAFailedRestart) {
    const auto [output, status] = output_of_child([] {
        ShellAppHandle handle{{}, {}, std::make_shared<InlineWindow>()};
        handle.restart("/nonexistent/gridlark", [](std::string failure) { std::printf("%s", failure.c_str()); });
        std::fflush(stdout);
    });
    EXPECT_EQ(output, "Restart failed: No such file or directory");
}

TEST(Restart, ReportsAnExecutableThatCannotStart) {
    const auto [output, status] = output_of_child([] {
        const auto error = replace_process("/nonexistent/gridlark");
        std::printf("%s", error == boost::system::errc::no_such_file_or_directory ? "enoent" : error.message().c_str());
        std::fflush(stdout);
    });
    EXPECT_EQ(output, "enoent");
    EXPECT_EQ(status, 127);
}

TEST(RunningExecutable, IsThisTestProgram) {
    EXPECT_EQ(running_executable().filename(), "main_tests");
}

}  // namespace
}  // namespace gridlark
