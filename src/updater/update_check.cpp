#include "gridlark/updater/update_check.hpp"

namespace gridlark {

// Placeholders until the update service lands.
boost::asio::awaitable<void> store_app_handle(std::shared_ptr<UpdateState>, std::shared_ptr<AppHandle>) { co_return; }

boost::asio::awaitable<void> check_for_update(std::shared_ptr<UpdateState>) { co_return; }

}  // namespace gridlark
