/*
 * Prepares a new executable in a file beside the installed one and puts it in place in a single
 * commit. `create_beside` pairs an `AtomicFile` with a stdio stream on a duplicate of its
 * descriptor, so the caller writes through the stream while the file keeps its own handle.
 * `commit` flushes, copies the permissions, closes the stream and replaces the target. After a
 * commit or a move the stream is null, so `flush` and `commit` must not be called again.
 */
#include "gridlark/updater/staged_executable.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gridlark::updater {
namespace {

UpdateError install_error(std::string_view what, int error) {
    return fail("Cannot install the update: " + std::string(what) + ": " + std::strerror(error));
}

}  // namespace

Result<std::filesystem::path> installed_file(const std::filesystem::path& executable) {
    std::error_code error;
    auto installed = std::filesystem::canonical(executable, error);
    if (error) return fail("Cannot find the installed application " + executable.string() + ": " + error.message());
    return installed;
}

Result<void> check_replaceable(const std::filesystem::path& executable) {
    const auto installed = installed_file(executable);
    if (!installed) return installed.error();
    const auto folder = installed->parent_path();
    // The folder is tested, not the file, because the replacement is created beside it.
    // `AT_EACCESS` asks for the effective user rather than the real one.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return {};
    // Saved at once, since building the message may change `errno`.
    const int refused = errno;
    if (refused == EACCES || refused == EPERM || refused == EROFS) {
        return fail("Updates come through the system's package manager: this installation's folder " + folder.string() +
                    " is not writable");
    }
    return install_error("cannot write in " + folder.string(), refused);
}

void StagedExecutable::remove_abandoned_beside(const std::filesystem::path& target) {
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    remove_abandoned_temporaries(folder);
    ::close(folder);
}

Result<StagedExecutable> StagedExecutable::create_beside(const std::filesystem::path& target) {
    // Mode 0600 keeps the unverified download private and not executable until `commit` copies the
    // installed file's mode.
    auto file = AtomicFile::create(target, 0600);
    if (!file) return install_error("cannot write in " + target.parent_path().string(), file.error().value());
    // `fclose` closes the descriptor it is given. With a duplicate, `file_` still has its own for
    // `commit`.
    const int stream_fd = ::fcntl(file->fd(), F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = stream_fd >= 0 ? ::fdopen(stream_fd, "wb") : nullptr;
    if (!stream) {
        const int error = errno;
        if (stream_fd >= 0) ::close(stream_fd);
        return install_error("cannot open the staging file", error);
    }
    return StagedExecutable(std::move(*file), stream);
}

StagedExecutable::StagedExecutable(AtomicFile file, std::FILE* stream) : file_(std::move(file)), stream_(stream) {}

// Clearing the source's stream leaves a single owner, so the two destructors do not close it
// twice.
StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : file_(std::move(other.file_)), stream_(std::exchange(other.stream_, nullptr)) {}

StagedExecutable::~StagedExecutable() {
    if (stream_) std::fclose(stream_);
}

Result<void> StagedExecutable::flush() {
    // The order matters: `fflush` hands the buffered bytes to the kernel, and `fsync` can only
    // push out what the kernel has.
    if (std::fflush(stream_) != 0 || ::fsync(::fileno(stream_)) != 0) {
        return install_error("cannot write the staging file", errno);
    }
    return {};
}

Result<void> StagedExecutable::commit() {
    if (auto flushed = flush(); !flushed) return flushed;

    const std::filesystem::path& target = file_.target();
    struct stat installed {};
    if (::stat(target.c_str(), &installed) != 0) return install_error("cannot read " + target.string(), errno);
    // The mask keeps the permission bits and drops set-user-ID, set-group-ID and sticky: 04755
    // becomes 0755.
    if (::fchmod(file_.fd(), installed.st_mode & 0777) != 0) return install_error("cannot set the file mode", errno);
    // The member is cleared before the result is known, so the destructor does not close the
    // stream again even when `fclose` fails.
    if (std::fclose(std::exchange(stream_, nullptr)) != 0) return install_error("cannot write the staging file", errno);
    if (const std::error_code error = file_.commit()) return install_error("cannot replace " + target.string(), error.value());
    return {};
}

}  // namespace gridlark::updater
