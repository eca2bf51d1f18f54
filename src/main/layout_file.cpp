// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout_file.hpp"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_failure.hpp"
#include "exit_status.hpp"
#include "gridlark/api/layout_check.hpp"

namespace gridlark {

namespace {

// Layout files above this size are refused before they are read.
constexpr std::size_t max_layout_file_bytes = 16 * 1024 * 1024;

}  // namespace

// The path is opened once and every later check and read goes through that descriptor, so the file
// examined is the file read even if the path is replaced meanwhile.
boost::system::result<nlohmann::json, int> read_layout_file(const std::string& path) {
    using Result = boost::system::result<nlohmann::json, int>;
    // A JSON value can itself be built from an int, so the status is placed on the error side
    // explicitly.
    const auto refuse = [&](int status, const std::string& why) {
        return Result{boost::system::in_place_error, fail(status, path + ": " + why)};
    };
    const auto unreadable = [&](int error) {
        return refuse(exit_invalid_layout, "cannot be read (" + std::generic_category().message(error) +
                                               "): check the name and that you may read it");
    };
    // Non-blocking, so that a FIFO cannot hold the command; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return unreadable(errno);
    // Closes the descriptor on every return below, refusals included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat metadata {};
    if (::fstat(fd, &metadata) != 0) return unreadable(errno);
    // Opening a folder read-only succeeds, so it has to be caught here; testing it before the
    // general case gives it a message of its own.
    if (S_ISDIR(metadata.st_mode)) return refuse(exit_invalid_layout, "is a folder, not a layout file");
    if (!S_ISREG(metadata.st_mode)) return refuse(exit_invalid_layout, "is not a regular file (a FIFO, socket or device)");
    // Exactly 16 MiB (16777216 bytes) passes and one byte more is refused.
    if (static_cast<std::uint64_t>(metadata.st_size) > max_layout_file_bytes)
        return refuse(exit_invalid_layout, "is larger than 16 MiB, which no layout is");

    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(errno);
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The size from fstat may be out of date if the file is still growing. Testing after each
        // chunk keeps the text within 64 KiB of the limit.
        if (text.size() > max_layout_file_bytes) return refuse(exit_invalid_layout, "is larger than 16 MiB, which no layout is");
    }
    auto raw = layout_from_text(text);
    if (!raw) return refuse(exit_invalid_layout, raw.error());
    return Result{boost::system::in_place_value, std::move(*raw)};
}

}  // namespace gridlark
