#pragma once

#include <memory>
#include <string>

#include <boost/system/result.hpp>

#include "gridlark/app_handle.hpp"
#include "gridlark/device/app_state.hpp"
#include "gridlark/updater/update_state.hpp"
#include "shell_runtime.hpp"
#include "window.hpp"

namespace gridlark {

// What the setup hook consumes: it runs once, and everything here moves into the tasks it starts.
struct SetupInputs {
    std::shared_ptr<AppState> app;
    std::shared_ptr<UpdateState> update_for_server;
    std::shared_ptr<UpdateState> update_for_check;
    std::string token;       // becomes the server's
    std::string token_copy;  // goes into the page
};

// Starts the server, waits until it accepts connections, opens the main window and schedules the
// update check, in that order, on the main thread. Fails with a printable text when the server
// never accepted a connection; then no window has been opened.
boost::system::result<void, std::string> run_setup_hook(SetupInputs inputs, Window& window, ShellRuntime& shell_runtime,
                                                        std::shared_ptr<AppHandle> handle);

}  // namespace gridlark
