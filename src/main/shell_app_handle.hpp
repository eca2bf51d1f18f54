#pragma once

#include <filesystem>
#include <memory>

#include "gridlark/app_handle.hpp"
#include "window.hpp"

namespace gridlark {

// The application handle the update code receives: the compiled-in updater settings, the
// executable this process started from, and a restart that runs on the window's event loop.
class ShellAppHandle final : public AppHandle {
public:
    ShellAppHandle(UpdaterSettings settings, std::filesystem::path executable, std::shared_ptr<Window> window);

    const UpdaterSettings& updater_settings() const override;
    std::filesystem::path current_executable() const override;
    void restart(std::filesystem::path executable, std::function<void(std::string)> on_failure) override;

private:
    const UpdaterSettings settings_;
    const std::filesystem::path executable_;
    const std::shared_ptr<Window> window_;
};

// The settings compiled into this build.
UpdaterSettings compiled_updater_settings();

}  // namespace gridlark
