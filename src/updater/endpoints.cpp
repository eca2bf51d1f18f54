#include "gridlark/updater/endpoints.hpp"

namespace gridlark {

// Placeholders until the update service lands.
boost::asio::awaitable<Response> api_update_status(std::shared_ptr<UpdateState>, const Request&, const RouteParams&) {
    co_return json_response({{"status", "Idle"}});
}

boost::asio::awaitable<Response> api_update_install(std::shared_ptr<UpdateState>, const Request&, const RouteParams&) {
    co_return json_response({{"ok", true}});
}

}  // namespace gridlark
