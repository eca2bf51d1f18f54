// Gridlark: one window showing the editor page, served by a local HTTP server in this process.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "command_line.hpp"
#include "config.hpp"
#include "data_dir.hpp"
#include "descriptor_limit.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/device/app_state.hpp"
#include "gridlark/updater/update_state.hpp"
#include "logging.hpp"
#include "process.hpp"
#include "setup_hook.hpp"
#include "shell_app_handle.hpp"
#include "shell_runtime.hpp"
#include "token.hpp"
#include "usbmuxd_address.hpp"
#include "window.hpp"

namespace {

// The server and the shell runtime are never shut down in order: the process simply ends, as
// leaving through main() would run static destructors under their still running threads.
[[noreturn]] void end_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

[[noreturn]] void fail_to_start(std::string_view why) {
    std::cerr << std::string{why} + "\n";
    end_process(101);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace gridlark;

    configure_logging();
    if (argc > 1) {
        // A command runs headless: no toolkit, no server, no display needed.
        auto parsed = parse_command_line(argc, argv);
        if (const int* status = std::get_if<int>(&parsed)) return *status;
        return run_command(std::get<Command>(parsed));
    }
    raise_descriptor_limit();  // before any thread starts, so that every one runs under it
    auto usbmuxd_socket = usbmuxd_socket_from(std::getenv(usbmuxd_address_variable));
    if (!usbmuxd_socket) {
        fail_to_start(usbmuxd_socket.error());
    }
    const auto data_dir = application_data_dir(user_config_dir());
    if (!data_dir) {
        fail_to_start("Failed to find a data folder: there is neither a configuration folder nor a home folder");
    }
    if (auto problem = data_dir_problem(*data_dir)) {
        fail_to_start(*problem);
    }
    if (auto problem = backups_dir_problem(backups_root(*data_dir))) {
        fail_to_start(*problem);
    }
    remove_abandoned_backup_writes(*data_dir);

    auto app = std::make_shared<AppState>(*data_dir, std::move(*usbmuxd_socket));
    auto update = std::make_shared<UpdateState>();
    auto token = make_api_token();
    if (!token) {
        fail_to_start("Failed to make the API token: no secure random source");
    }

    auto window = create_window_toolkit(std::string{config::identifier}, std::string{config::product_name});
    if (!window) {
        fail_to_start(window.error());
    }
    if (!*window) {
        end_process(0);  // the running app's window came to the front instead
    }
    ShellRuntime shell_runtime;
    auto handle = std::make_shared<ShellAppHandle>(compiled_updater_settings(), running_executable(), *window);

    std::string token_copy = *token;
    auto setup = run_setup_hook(
        SetupInputs{
            .app = std::move(app),
            .update_for_server = update,
            .update_for_check = std::move(update),
            .token = std::move(*token),
            .token_copy = std::move(token_copy),
        },
        **window, shell_runtime, std::move(handle));
    if (!setup) {
        fail_to_start(setup.error());
    }

    (*window)->run();
    end_process(0);
}
