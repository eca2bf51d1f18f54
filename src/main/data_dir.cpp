/*
 * Works out which folder holds the application's files and judges whether the process may use it.
 * The location comes from the given configuration folder, then from HOME, then from the password
 * database; a path that is missing or relative passes the choice on to the next source. Both
 * checks share one routine that only looks: it creates and changes nothing, and answers a finished
 * message or empty.
 */
#include "data_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config.hpp"

namespace gridlark {
namespace {

// A relative folder would move with the working directory, so it counts as none.
std::optional<std::filesystem::path> absolute(const std::optional<std::filesystem::path>& folder) {
    if (!folder || !folder->is_absolute()) return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> password_database_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small for the entry, so it doubles: 16 KiB, 32 KiB and so
    // on, until a try with 1 MiB or more has failed too, which leaves `found` null.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    // pw_dir points into the local buffer, so it is copied into a path before the buffer goes
    // away.
    return std::filesystem::path{found->pw_dir};
}

// Other users may plant files in a folder they can write: any user, or a group other than ours.
bool others_may_write(const struct stat& folder) {
    return (folder.st_mode & S_IWOTH) != 0 || ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid());
}

// `what` names the folder in the texts: "data folder", "backup folder".
std::optional<std::string> folder_problem(const std::filesystem::path& path, std::string_view what) {
    const std::string folder_text = std::string(what) + " " + path.string() + ": ";
    const auto foreign = [&](const struct stat& metadata) {
        return "Refusing the " + folder_text + "it belongs to another user (uid " + std::to_string(metadata.st_uid) + ")";
    };
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return "Cannot use the " + folder_text + std::strerror(errno);
    }
    if (link.st_uid != ::geteuid()) return foreign(link);
    struct stat folder {};
    // stat follows a link where lstat did not, so the target must pass the owner test as well. A
    // link whose target is gone ends here as an error, not as a folder still to be made.
    if (::stat(path.c_str(), &folder) != 0) return "Cannot use the " + folder_text + std::strerror(errno);
    if (folder.st_uid != ::geteuid()) return foreign(folder);
    if (!S_ISDIR(folder.st_mode)) return "Cannot use the " + folder_text + "it is not a folder";
    if (others_may_write(folder)) return "Refusing the " + folder_text + "other users may write in it";
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_home_dir() {
    const char* home = std::getenv("HOME");
    // An empty HOME is not absolute either and falls through to the password database.
    if (auto from_environment = absolute(home != nullptr ? std::optional<std::filesystem::path>{home} : std::nullopt))
        return from_environment;
    return absolute(password_database_home());
}

std::optional<std::filesystem::path> application_data_dir(const std::optional<std::filesystem::path>& config_dir) {
    if (auto config = absolute(config_dir)) return *config / config::identifier;
    if (auto home = user_home_dir()) return *home / config::identifier;
    return std::nullopt;
}

std::optional<std::string> data_dir_problem(const std::filesystem::path& data_dir) {
    return folder_problem(data_dir, "data folder");
}

std::optional<std::string> backups_dir_problem(const std::filesystem::path& backups_dir) {
    return folder_problem(backups_dir, "backup folder");
}

}  // namespace gridlark
