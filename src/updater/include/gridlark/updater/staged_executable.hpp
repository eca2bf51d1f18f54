#pragma once

#include <cstdio>
#include <filesystem>

#include "gridlark/updater/update_error.hpp"

namespace gridlark::updater {

// The file `executable` is, behind any symbolic links: the one an install replaces.
Result<std::filesystem::path> installed_file(const std::filesystem::path& executable);

// Succeeds when this user may replace `executable` (its installed file): when its folder is
// writable. An application installed by the system's package manager lives in a
// folder only the administrator can change, and fails here with a text that says so. Looks
// only; creates nothing.
Result<void> check_replaceable(const std::filesystem::path& executable);

// A new executable being written beside the one it will replace: a hidden temporary file in the
// same folder, so that `commit` is a single rename and an interrupted install leaves the
// installed application whole. Until committed the file is private and not executable, and it
// is removed when the object goes away.
class StagedExecutable {
public:
    static Result<StagedExecutable> create_beside(const std::filesystem::path& target);

    // Removes the staging files that installs of `target` left behind when they were killed or
    // cut off by a restart. A staging file is locked for as long as its writer has it open, so
    // one being written by a live install, in this process or another, is left alone. Files of
    // other names are never touched.
    static void remove_abandoned_beside(const std::filesystem::path& target);

    StagedExecutable(StagedExecutable&& other) noexcept;
    StagedExecutable& operator=(StagedExecutable&&) = delete;
    ~StagedExecutable();

    std::FILE* stream() const { return stream_; }
    const std::filesystem::path& path() const { return path_; }

    // Flushes the written bytes to disk; call before reading the file back.
    Result<void> flush();

    // Gives the file the target's permission bits and renames it over the target.
    Result<void> commit();

private:
    StagedExecutable(std::filesystem::path target, std::filesystem::path path, std::FILE* stream);

    std::filesystem::path target_;
    std::filesystem::path path_;
    std::FILE* stream_;
    bool committed_ = false;
};

}  // namespace gridlark::updater
