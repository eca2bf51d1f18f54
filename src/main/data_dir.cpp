#include "data_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return std::filesystem::path{found->pw_dir};
}

std::string owner_problem(const std::filesystem::path& path, const struct stat& metadata) {
    return "Refusing the data folder " + path.string() + ": it belongs to another user (uid " +
           std::to_string(metadata.st_uid) + ")";
}

}  // namespace

std::optional<std::filesystem::path> user_home_dir() {
    const char* home = std::getenv("HOME");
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
    struct stat link {};
    if (::lstat(data_dir.c_str(), &link) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return "Cannot use the data folder " + data_dir.string() + ": " + std::strerror(errno);
    }
    if (link.st_uid != ::geteuid()) return owner_problem(data_dir, link);
    struct stat folder {};
    if (::stat(data_dir.c_str(), &folder) != 0) return "Cannot use the data folder " + data_dir.string() + ": " + std::strerror(errno);
    if (folder.st_uid != ::geteuid()) return owner_problem(data_dir, folder);
    if (!S_ISDIR(folder.st_mode)) return "Cannot use the data folder " + data_dir.string() + ": it is not a folder";
    return std::nullopt;
}

}  // namespace gridlark
