#pragma once

#include <filesystem>

namespace gridlark {

// What the window shell offers to code running on other threads.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Asks the shell's main loop to replace this process with `executable`; returns at once.
    virtual void restart(std::filesystem::path executable) = 0;
};

}  // namespace gridlark
