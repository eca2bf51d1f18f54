/*
 * Holds what the update code needs to know about the running program and restarts it by replacing
 * the process from the window's event loop.
 */
#include "shell_app_handle.hpp"

#include "config.hpp"
#include "process.hpp"

namespace gridlark {

ShellAppHandle::ShellAppHandle(UpdaterSettings settings, std::filesystem::path executable,
                               std::shared_ptr<Window> window)
    : settings_{std::move(settings)}, executable_{std::move(executable)}, window_{std::move(window)} {}

// The reference stays valid only as long as this handle does.
const UpdaterSettings& ShellAppHandle::updater_settings() const { return settings_; }

std::filesystem::path ShellAppHandle::current_executable() const { return executable_; }

void ShellAppHandle::restart(std::filesystem::path executable, std::function<void(std::string)> on_failure) {
    // The task runs after this call may have returned, so it owns both arguments. replace_process
    // comes back only on failure, hence on_failure has no success case.
    window_->dispatch([executable = std::move(executable), on_failure = std::move(on_failure)] {
        const auto error = replace_process(executable);
        // Still here: the installed version starts with the next launch; this one keeps running.
        on_failure("Restart failed: " + error.message());
    });
}

UpdaterSettings compiled_updater_settings() {
    return UpdaterSettings{
        .endpoints = {std::string{config::update_manifest_endpoint}},
        .public_key = std::string{config::updater_public_key},
        .current_version = std::string{config::version},
    };
}

}  // namespace gridlark
