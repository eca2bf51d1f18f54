#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <sys/types.h>

#include <boost/system/result.hpp>

namespace gridlark {

// A new version of a file, written under a hidden temporary name in the target's own folder and
// renamed over the target once it is whole and on the disk: a reader sees the old file or the
// whole new one, never a part. Until committed, the temporary is removed when the object goes.
class AtomicFile {
public:
    // The temporary is ".<target name>.<process id>-<number>.tmp", made with `mode` (less the umask).
    static boost::system::result<AtomicFile> create(const std::filesystem::path& target, mode_t mode);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    ~AtomicFile();

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }

    std::error_code write(std::string_view bytes);
    // Flushes the file to the disk, renames it over the target, then flushes the folder so the
    // rename itself survives a crash.
    std::error_code commit();
    // Commits under `target`, a name in the same folder, only when nothing has that name yet:
    // errc::file_exists leaves the file uncommitted, to be committed under another name.
    std::error_code commit_new(const std::filesystem::path& target);

private:
    AtomicFile(std::filesystem::path target, std::filesystem::path path, int fd);

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_;
};

// Replaces `target` by a file holding `bytes`, through an AtomicFile.
std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0644);

// The process that made `name`, when it is the name of an AtomicFile temporary.
std::optional<pid_t> atomic_file_writer(std::string_view name);

// Deletes the AtomicFile temporaries directly inside the open folder `folder_fd` that a write
// abandoned: their writer is gone (an earlier image of this very process counts as gone), or they
// are older than any write takes. The ones this process is writing, and anything else, stay.
void remove_abandoned_temporaries(int folder_fd);

}  // namespace gridlark
