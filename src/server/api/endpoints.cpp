#include "gridlark/api/endpoints.hpp"

namespace gridlark {

// Placeholders until the device session lands: each answers a fixed JSON value.
#define GRIDLARK_PLACEHOLDER(name)                                                      \
    boost::asio::awaitable<Response> name(std::shared_ptr<AppState>, const Request&, const RouteParams&) { \
        co_return json_response({{"placeholder", #name}});                               \
    }

GRIDLARK_PLACEHOLDER(api_get_device)
GRIDLARK_PLACEHOLDER(api_get_layout)
GRIDLARK_PLACEHOLDER(api_apply_layout)
GRIDLARK_PLACEHOLDER(api_get_icons_batch)
GRIDLARK_PLACEHOLDER(api_get_icon)

}  // namespace gridlark
