#include "gridlark/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gridlark {
namespace {

constexpr std::string_view temporary_suffix = ".tmp";
// Far longer than writing any of our files takes, so a young temporary may still be in use.
constexpr std::time_t abandoned_after_seconds = 60 * 60;

std::error_code last_error() { return {errno, std::generic_category()}; }

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The names of the temporaries this process image is writing. A restart replaces the image but
// keeps the process id, so the id in a name cannot tell our own live writes from the ones the
// previous image left; this can.
class LiveTemporaries {
public:
    void add(const std::string& name) {
        const std::lock_guard lock(mutex_);
        names_.insert(name);
    }
    void remove(const std::string& name) {
        const std::lock_guard lock(mutex_);
        names_.erase(name);
    }
    bool contains(const std::string& name) {
        const std::lock_guard lock(mutex_);
        return names_.contains(name);
    }

private:
    std::mutex mutex_;
    std::set<std::string> names_;
};

// Never destroyed: a write may still end while the process exits.
LiveTemporaries& live_temporaries() {
    static auto* live = new LiveTemporaries;
    return *live;
}

// Flushes the folder holding `file`, so that a new name in it survives a crash.
void sync_folder_of(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    if (const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
}

}  // namespace

boost::system::result<AtomicFile> AtomicFile::create(const std::filesystem::path& target, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    std::string name = ".";
    name += target.filename().string();
    name += '.' + std::to_string(::getpid()) + '-' + std::to_string(counter++);
    name += temporary_suffix;
    std::filesystem::path path = target.parent_path() / name;
    // Known as ours before it exists, so that no clean-up can take it for abandoned.
    live_temporaries().add(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const std::error_code error = last_error();
        live_temporaries().remove(name);
        return error;
    }
    return AtomicFile(target, std::move(path), fd);
}

AtomicFile::AtomicFile(std::filesystem::path target, std::filesystem::path path, int fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

AtomicFile::~AtomicFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
    live_temporaries().remove(path_.filename().string());
}

std::error_code AtomicFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code AtomicFile::commit() {
    if (::fsync(fd_) != 0) return last_error();
    const int fd = std::exchange(fd_, -1);
    const bool renamed = ::close(fd) == 0 && ::rename(path_.c_str(), target_.c_str()) == 0;
    const std::error_code error = renamed ? std::error_code{} : last_error();
    if (!renamed) ::unlink(path_.c_str());
    live_temporaries().remove(path_.filename().string());
    if (error) return error;
    sync_folder_of(target_);
    return {};
}

std::error_code AtomicFile::commit_new(const std::filesystem::path& target) {
    if (::fsync(fd_) != 0) return last_error();
    // A link, unlike a rename, never replaces what has the name already.
    if (::link(path_.c_str(), target.c_str()) != 0) return last_error();
    ::close(std::exchange(fd_, -1));
    ::unlink(path_.c_str());
    live_temporaries().remove(path_.filename().string());
    sync_folder_of(target);
    return {};
}

std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    auto file = AtomicFile::create(target, mode);
    if (!file) return file.error();
    if (auto error = file->write(bytes)) return error;
    return file->commit();
}

std::optional<pid_t> atomic_file_writer(std::string_view name) {
    // "." name "." pid "-" number ".tmp"
    if (!name.starts_with('.') || !name.ends_with(temporary_suffix)) return std::nullopt;
    name.remove_suffix(temporary_suffix.size());
    const std::size_t dash = name.rfind('-');
    const std::size_t dot = name.rfind('.', dash);
    if (dash == std::string_view::npos || dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view pid_text = name.substr(dot + 1, dash - dot - 1);
    const std::string_view number_text = name.substr(dash + 1);
    auto all_digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!all_digits(pid_text) || !all_digits(number_text)) return std::nullopt;
    pid_t pid = 0;
    const auto parsed = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    if (parsed.ec != std::errc{} || pid <= 0) return std::nullopt;
    return pid;
}

void remove_abandoned_temporaries(int folder_fd) {
    const int listing_fd = ::dup(folder_fd);
    if (listing_fd < 0) return;
    DIR* folder = ::fdopendir(listing_fd);
    if (folder == nullptr) {
        ::close(listing_fd);
        return;
    }
    ::rewinddir(folder);  // the duplicate shares its position with any earlier listing of the folder
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        const auto writer = atomic_file_writer(entry->d_name);
        if (!writer) continue;
        struct stat metadata {};
        if (::fstatat(folder_fd, entry->d_name, &metadata, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(metadata.st_mode)) continue;
        if (live_temporaries().contains(entry->d_name)) continue;
        const bool old = now - metadata.st_mtim.tv_sec > abandoned_after_seconds;
        if (old || *writer == ::getpid() || process_is_gone(*writer)) ::unlinkat(folder_fd, entry->d_name, 0);
    }
    ::closedir(folder);
}

}  // namespace gridlark
