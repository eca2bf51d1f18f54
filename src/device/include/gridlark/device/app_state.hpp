#pragma once

#include <filesystem>

namespace gridlark {

// The state shared by every API handler.
class AppState {
public:
    explicit AppState(std::filesystem::path data_dir);

    const std::filesystem::path data_dir;
};

}  // namespace gridlark
