// SPDX-License-Identifier: GPL-3.0-or-later
// A command runs on its own state and runtime: the phones reach it through the same functions as
// the window's API, so a command writes nothing the window would not.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "command_failure.hpp"
#include "command_line.hpp"
#include "data_dir.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/blocking.hpp"
#include "usbmuxd_address.hpp"

namespace gridlark {

int run_command(const Command& command) {
    auto socket = usbmuxd_socket_from(std::getenv(usbmuxd_address_variable));
    if (!socket) return fail(exit_failure, socket.error());
    const auto data_dir = application_data_dir(user_config_dir());
    if (!data_dir) return fail(exit_failure, "No data folder: set HOME or XDG_CONFIG_HOME to a folder of yours");
    if (auto problem = data_dir_problem(*data_dir)) return fail(exit_failure, *problem);
    remove_abandoned_backup_writes(*data_dir);
    AppState state(*data_dir, std::move(*socket));

    int status = exit_failure;
    {
        boost::asio::io_context context;
        // Ctrl+C stops the command between two steps: the work on the blocking pool (a backup
        // write) finishes whole, then the command's frames go, and with them any temporary file.
        boost::asio::signal_set interrupts(context, SIGINT, SIGTERM);
        interrupts.async_wait([&](const boost::system::error_code& error, int) {
            if (error) return;
            status = exit_interrupted;
            context.stop();
        });
        boost::asio::co_spawn(context, command(state), [&](std::exception_ptr thrown, int result) {
            interrupts.cancel();
            if (thrown) {
                try {
                    std::rethrow_exception(thrown);
                } catch (const std::exception& error) {
                    status = fail(exit_failure, std::string("Failed: ") + error.what());
                }
                return;
            }
            status = result;
        });
        context.run();
        blocking_pool().join();
    }
    std::cout << std::flush;
    return status;
}

}  // namespace gridlark
