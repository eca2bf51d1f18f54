#pragma once

#include <filesystem>
#include <optional>

namespace gridlark {

// The per-user configuration folder as the platform reports it; empty when it has none.
std::optional<std::filesystem::path> user_config_dir();

// Where the application keeps its files: the identifier's folder inside `config_dir`, or the
// compiled-in fallback when there is no usable (absolute) configuration folder.
std::filesystem::path application_data_dir(const std::optional<std::filesystem::path>& config_dir);

}  // namespace gridlark
