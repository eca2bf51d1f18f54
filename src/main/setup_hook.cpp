#include "setup_hook.hpp"

#include <string>

#include "config.hpp"
#include "gridlark/diagnostics.hpp"
#include "gridlark/updater/update_check.hpp"
#include "main_window.hpp"
#include "process.hpp"
#include "readiness.hpp"
#include "server_thread.hpp"

namespace gridlark {

boost::system::result<void, std::string> run_setup_hook(SetupInputs inputs, Window& window, ShellRuntime& shell_runtime,
                                                        std::shared_ptr<AppHandle> handle) {
    shell_runtime.spawn(store_app_handle(inputs.update_for_server, std::move(handle)));
    start_server_thread(std::move(inputs.app), std::move(inputs.update_for_server), std::move(inputs.token),
                        config::server_port);

    // The window's first act is to load the page, so the server must be accepting by then.
    if (!wait_until_accepting(config::server_port)) {
        const std::string port = std::to_string(config::server_port);
        diagnostics()->error("Failed to start server. Port {} may be in use.", port);
        return "Server failed to start on port " + port;
    }

    window.open(main_window_spec(inputs.token_copy));
    close_on_exec_beyond_stdio();  // the web engine has opened its descriptors by now
    shell_runtime.spawn(check_for_update(std::move(inputs.update_for_check)));
    return {};
}

}  // namespace gridlark
