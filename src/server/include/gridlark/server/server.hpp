#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "gridlark/device/app_state.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/updater/update_state.hpp"

namespace gridlark {

// Binds 127.0.0.1:`port`, prints "Server running at ...", then serves until the process ends.
// Completes only on failure.
boost::asio::awaitable<ServerError> start_server_on_port(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update,
                                                         std::string token, std::uint16_t port);

}  // namespace gridlark
