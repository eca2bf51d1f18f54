#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "gridlark/app_handle.hpp"
#include "gridlark/updater/update_state.hpp"

namespace gridlark {

// Makes the shell's handle available to the update code.
boost::asio::awaitable<void> store_app_handle(std::shared_ptr<UpdateState> state, std::shared_ptr<AppHandle> handle);

// The background check run once after the window exists; never fails outward.
boost::asio::awaitable<void> check_for_update(std::shared_ptr<UpdateState> state);

}  // namespace gridlark
