#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace gridlark {

// The per-user configuration folder as the platform reports it; empty when it has none.
std::optional<std::filesystem::path> user_config_dir();

// $HOME, else the home of this user in the password database; empty when neither is absolute.
std::optional<std::filesystem::path> user_home_dir();

// Where the application keeps its files: the identifier's folder inside `config_dir`, or inside
// the user's home when there is no usable (absolute) configuration folder; empty without either.
std::optional<std::filesystem::path> application_data_dir(const std::optional<std::filesystem::path>& config_dir);

// Why the process must not use `data_dir`, or empty when it may. A data folder (or a link in its
// place) that another user owns, or that other users may write in, is refused: they could read the
// backups or plant files there. A folder that does not exist yet is fine; it is made on first use.
std::optional<std::string> data_dir_problem(const std::filesystem::path& data_dir);

// The same for the backups folder inside the data folder.
std::optional<std::string> backups_dir_problem(const std::filesystem::path& backups_dir);

}  // namespace gridlark
