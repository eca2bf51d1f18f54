#include "process.hpp"

#include <cerrno>
#include <charconv>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace gridlark {

namespace {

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

}  // namespace

std::filesystem::path running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

boost::system::error_code replace_process(const std::filesystem::path& executable) {
    close_on_exec_beyond_stdio();
    std::string file = executable.string();
    char* const argv[] = {file.data(), nullptr};
    ::execv(file.c_str(), argv);
    return {errno, boost::system::system_category()};
}

}  // namespace gridlark
