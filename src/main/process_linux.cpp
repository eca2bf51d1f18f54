#include "process.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

namespace gridlark {

namespace {

// This process's children: the web engine's processes, launchers still in the foreground.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    const pid_t self = ::getpid();
    std::error_code error;
    for (std::filesystem::directory_iterator it{"/proc", error}, end; !error && it != end; it.increment(error)) {
        std::ifstream stat{it->path() / "stat"};
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...", where the name may hold spaces and parentheses.
        const auto name_end = line.rfind(')');
        if (name_end == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + name_end + 1, " %c %d", &state, &parent) == 2 && parent == self)
            found.push_back(static_cast<pid_t>(std::atoi(line.c_str())));
    }
    return found;
}

// The new image would inherit the children without knowing them: running ones would stay
// behind, and ended ones would stay zombies that nobody reaps. Ask them to end, give them a
// moment, then make sure, and reap them all.
void end_children() {
    const std::vector<pid_t> pids = children();
    for (const pid_t pid : pids) ::kill(pid, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{1};
    std::vector<pid_t> running = pids;
    while (!running.empty() && std::chrono::steady_clock::now() < give_up) {
        std::erase_if(running, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
        if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    for (const pid_t pid : running) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

void close_on_exec_beyond_stdio() {
    std::error_code error;
    for (std::filesystem::directory_iterator it{"/proc/self/fd", error}, end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        int fd = -1;
        auto [rest, parse_error] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (parse_error != std::errc{} || rest != name.data() + name.size() || fd <= STDERR_FILENO) {
            continue;
        }
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags != -1) {
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

std::filesystem::path running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

boost::system::error_code replace_process(const std::filesystem::path& executable) {
    // Nothing to start: keep this process as it is, children included.
    if (::access(executable.c_str(), X_OK) != 0) return {errno, boost::system::system_category()};
    end_children();
    close_on_exec_beyond_stdio();
    std::string file = executable.string();
    char* const argv[] = {file.data(), nullptr};
    ::execv(file.c_str(), argv);
    return {errno, boost::system::system_category()};
}

}  // namespace gridlark
