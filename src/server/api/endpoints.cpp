#include "gridlark/api/endpoints.hpp"

namespace gridlark {

// Placeholders until the device endpoints land: each answers a fixed JSON value.
#define GRIDLARK_PLACEHOLDER(name)                                                      \
    boost::asio::awaitable<Response> name(std::shared_ptr<AppState>, const Request&, const RouteParams&) { \
        co_return json_response({{"placeholder", #name}});                               \
    }

GRIDLARK_PLACEHOLDER(api_get_device)
GRIDLARK_PLACEHOLDER(api_get_layout)
GRIDLARK_PLACEHOLDER(api_apply_layout)
GRIDLARK_PLACEHOLDER(api_get_icons_batch)
GRIDLARK_PLACEHOLDER(api_get_icon)
GRIDLARK_PLACEHOLDER(api_list_backups)
GRIDLARK_PLACEHOLDER(api_restore_backup)
GRIDLARK_PLACEHOLDER(api_clear_backups)
GRIDLARK_PLACEHOLDER(api_open_url)

}  // namespace gridlark
