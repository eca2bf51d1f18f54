#include "data_dir.hpp"

#include "config.hpp"

namespace gridlark {

std::filesystem::path application_data_dir(const std::optional<std::filesystem::path>& config_dir) {
    // A relative folder would move with the working directory, so it counts as none.
    if (!config_dir || !config_dir->is_absolute()) {
        return std::filesystem::path{config::fallback_data_dir};
    }
    return *config_dir / config::identifier;
}

}  // namespace gridlark
