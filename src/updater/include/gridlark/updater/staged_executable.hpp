#pragma once

#include <cstdio>
#include <filesystem>

#include "gridlark/atomic_file.hpp"
#include "gridlark/updater/update_error.hpp"

namespace gridlark::updater {

// A new executable being written beside the one it will replace, as an AtomicFile: `commit` is a
// single rename and an interrupted install leaves the installed application whole. Until
// committed the file is private and not executable, and it is removed when the object goes away.
class StagedExecutable {
public:
    static Result<StagedExecutable> create_beside(const std::filesystem::path& target);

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
