#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/device/app_state.hpp"

namespace gridlark {

// Backups live under <data dir>/backups, one folder per phone, plus loose files in the root.
// Every function here reports no error unless it says so: unreadable folders count as empty,
// failed writes and deletions are dropped. A symbolic link inside the backups folder is never
// followed: linked folders and files are neither listed, read nor cleared.

// The phone's name, else the last 8 characters of its UDID, else "unknown"; every character
// but letters, digits, space, ' - and _ becomes "_".
std::string device_folder_name(const std::optional<std::string>& device_name, const std::optional<std::string>& udid);

// "<tag>-YYYYmmdd-HHMMSS.json" from the local time.
std::string backup_file_name(std::string_view tag, const std::tm& local_time);

// Two-space pretty JSON, members sorted, no final line feed.
std::string backup_text(const nlohmann::json& layout);

// "Original layout", "Applied to iPhone", "Loaded from iPhone", "Before apply" (what the phone
// held when an apply replaced it) or "Backup", from the file name.
std::string backup_label(std::string_view filename);

// Writes through an AtomicFile, so a backup name never holds a partial file, and never over
// another file: when `filename` ("<name>.json") is taken, the backup is "<name>-2.json", then
// "-3" and so on. Creates the folder with its parents first.
void write_backup_file(const std::filesystem::path& folder, const std::string& filename, std::string_view text);

bool folder_has_original(const std::filesystem::path& folder);

// One list entry ({device, filename, label, size, timestamp}) per "*.json" file directly inside.
std::vector<nlohmann::json> collect_backups_from_dir(const std::filesystem::path& folder, std::string_view device);

// Every phone's backups and the loose ones in the root, newest first.
std::vector<nlohmann::json> list_all_backups(const std::filesystem::path& root);

struct BackupFileText {
    std::string text;
    std::string error;  // empty on success: why the file cannot be read, or is not UTF-8
};

// A restore reads no more than this; a backup written by the app is far smaller.
inline constexpr std::size_t max_backup_bytes = std::size_t{16} << 20;

// The file `filename` in the phone folder `device` (the root itself when empty). A larger file
// than max_backup_bytes is refused with the error text of EFBIG.
BackupFileText read_backup_file(const std::filesystem::path& root, std::string_view device, std::string_view filename);

// Deletes the "*.json" files directly inside, except those whose name starts with "original-".
void clear_json_in_dir(const std::filesystem::path& folder);

// Clears the phone folder `device` and the root, and removes the temporaries of abandoned writes there.
void clear_backups(const std::filesystem::path& root, std::string_view device);

// The folder of the last known phone; reads the state's device name and UDID under short locks.
boost::asio::awaitable<std::filesystem::path> get_device_backups_dir(AppState& state);
boost::asio::awaitable<bool> has_original_backup(AppState& state);
// Done on the blocking pool; complete on disk when the awaiting caller resumes.
boost::asio::awaitable<void> save_backup(AppState& state, std::string_view tag, const nlohmann::json& layout);

}  // namespace gridlark
