#pragma once

#include <cstdio>
#include <filesystem>

#include "gridlark/atomic_file.hpp"
#include "gridlark/updater/update_error.hpp"

namespace gridlark::updater {

// The file `executable` is, behind any symbolic links: the one an install replaces.
Result<std::filesystem::path> installed_file(const std::filesystem::path& executable);

// Succeeds when this user may replace `executable` (its installed file): when its folder is
// writable. An application installed by the system's package manager lives in a
// folder only the administrator can change, and fails here with a text that says so. Looks
// only; creates nothing.
Result<void> check_replaceable(const std::filesystem::path& executable);

// A new executable being written beside the one it will replace, as an AtomicFile: `commit` is a
// single rename and an interrupted install leaves the installed application whole. Until
// committed the file is private and not executable, and it is removed when the object goes away.
class StagedExecutable {
public:
    static Result<StagedExecutable> create_beside(const std::filesystem::path& target);

    // Removes the staging files that installs of `target` left behind when they were killed or
    // cut off by a restart: AtomicFile temporaries whose writer is gone. One being written by a
    // live install is left alone, and files of other names are never touched.
    static void remove_abandoned_beside(const std::filesystem::path& target);

    StagedExecutable(StagedExecutable&& other) noexcept;
    StagedExecutable& operator=(StagedExecutable&&) = delete;
    ~StagedExecutable();

    std::FILE* stream() const { return stream_; }
    const std::filesystem::path& path() const { return file_.path(); }

    // Flushes the written bytes to disk; call before reading the file back.
    Result<void> flush();

    // Gives the file the target's permission bits and renames it over the target.
    Result<void> commit();

private:
    StagedExecutable(AtomicFile file, std::FILE* stream);

    AtomicFile file_;
    std::FILE* stream_;
};

}  // namespace gridlark::updater
