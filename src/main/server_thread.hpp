#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gridlark/device/app_state.hpp"
#include "gridlark/updater/update_state.hpp"

namespace gridlark {

// Starts the local HTTP server on 127.0.0.1:`port` on a thread of its own, with a runtime of one
// worker per core, and returns at once. If the server stops, the thread writes "Server error: <why>" to standard
// error and ends; the server is not restarted.
void start_server_thread(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update, std::string token,
                         std::uint16_t port);

}  // namespace gridlark
