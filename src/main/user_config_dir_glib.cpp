#include "data_dir.hpp"

#include <glib.h>

namespace gridlark {

// $XDG_CONFIG_HOME, else ~/.config; GLib caches the answer for the process.
std::optional<std::filesystem::path> user_config_dir() {
    const char* dir = g_get_user_config_dir();
    if (dir == nullptr || *dir == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path{dir};
}

}  // namespace gridlark
