#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gridlark {

// The self-updater's compiled-in settings, handed out by the shell.
struct UpdaterSettings {
    std::vector<std::string> endpoints;  // manifest addresses, tried in order
    std::string public_key;              // base64 of a minisign public-key file
    std::string current_version;         // semantic version of this build
};

// What the window shell offers to code running on other threads.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    virtual const UpdaterSettings& updater_settings() const = 0;

    // The running application's executable, as it was when the process started.
    virtual std::filesystem::path current_executable() const = 0;

    // Asks the shell's main loop to replace this process with `executable`; returns at once.
    // When the replacement fails, `on_failure` gets the reason, from the main loop's thread,
    // and this process goes on running.
    virtual void restart(std::filesystem::path executable, std::function<void(std::string)> on_failure) = 0;
};

}  // namespace gridlark
