#include "gridlark/updater/staged_executable.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gridlark::updater {
namespace {

UpdateError install_error(std::string_view what, int error) {
    return fail("Cannot install the update: " + std::string(what) + ": " + std::strerror(error));
}

// Makes the rename itself durable.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string staging_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".update-"; }

// mkostemp's six letters and digits after the prefix.
bool is_staging_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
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
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return {};
    const int refused = errno;
    if (refused == EACCES || refused == EPERM || refused == EROFS) {
        return fail("Updates come through the system's package manager: this installation's folder " + folder.string() +
                    " is not writable");
    }
    return install_error("cannot write in " + folder.string(), refused);
}

void StagedExecutable::remove_abandoned_beside(const std::filesystem::path& target) {
    const std::string prefix = staging_prefix(target);
    std::error_code error;
    for (std::filesystem::directory_iterator it{target.parent_path(), error}, end; !error && it != end;
         it.increment(error)) {
        if (!is_staging_name(it->path().filename().string(), prefix)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat file {};
        if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

Result<StagedExecutable> StagedExecutable::create_beside(const std::filesystem::path& target) {
    std::string name = (target.parent_path() / (staging_prefix(target) + "XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return install_error("cannot write in " + target.parent_path().string(), errno);
    // Held until the descriptor closes, however this process ends: tells a live staging file
    // from an abandoned one.
    ::flock(fd, LOCK_EX);
    std::FILE* stream = ::fdopen(fd, "w+b");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        return install_error("cannot open the staging file", error);
    }
    return StagedExecutable(target, name, stream);
}

StagedExecutable::StagedExecutable(std::filesystem::path target, std::filesystem::path path, std::FILE* stream)
    : target_(std::move(target)), path_(std::move(path)), stream_(stream) {}

StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      stream_(std::exchange(other.stream_, nullptr)),
      committed_(std::exchange(other.committed_, true)) {}

StagedExecutable::~StagedExecutable() {
    if (stream_) std::fclose(stream_);
    if (!committed_) ::unlink(path_.c_str());
}

Result<void> StagedExecutable::flush() {
    if (std::fflush(stream_) != 0 || ::fsync(::fileno(stream_)) != 0) {
        return install_error("cannot write the staging file", errno);
    }
    return {};
}

Result<void> StagedExecutable::commit() {
    if (auto flushed = flush(); !flushed) return flushed;

    struct stat installed {};
    if (::stat(target_.c_str(), &installed) != 0) return install_error("cannot read " + target_.string(), errno);
    if (::fchmod(::fileno(stream_), installed.st_mode & 0777) != 0) {
        return install_error("cannot set the file mode", errno);
    }
    if (std::fclose(std::exchange(stream_, nullptr)) != 0) return install_error("cannot write the staging file", errno);

    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        return install_error("cannot replace " + target_.string(), errno);
    }
    committed_ = true;
    sync_folder(target_.parent_path());
    return {};
}

}  // namespace gridlark::updater
