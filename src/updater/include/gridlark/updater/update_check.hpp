#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "gridlark/app_handle.hpp"
#include "gridlark/updater/update_state.hpp"

namespace gridlark {

// Makes the shell's handle available to the update code.
boost::asio::awaitable<void> store_app_handle(std::shared_ptr<UpdateState> state, std::shared_ptr<AppHandle> handle);

// The background check run once after the window exists; never fails outward. It waits
// `delay` first, so that the shell has stored its handle.
boost::asio::awaitable<void> check_for_update(std::shared_ptr<UpdateState> state,
                                              std::chrono::steady_clock::duration delay = std::chrono::seconds(3));

// Checks again, downloads, verifies and installs the offered release, then asks the shell to
// restart into it. Completes only when something fails, with the failure text: after the
// restart request it waits for the process to be replaced.
boost::asio::awaitable<std::string> install_update(std::shared_ptr<UpdateState> state);

}  // namespace gridlark
