/*
 * Reports the phone check_device finds; without a UDID the answer holds only connected and
 * trusted, both false.
 */
#include "gridlark/api/endpoints.hpp"
#include "gridlark/device/device_session.hpp"

namespace gridlark {

using json = nlohmann::json;

boost::asio::awaitable<Response> api_get_device(std::shared_ptr<AppState> state, const Request&, const RouteParams&) {
    const DeviceCheck check = co_await check_device(*state);
    if (!check.udid) co_return json_response(json{{"connected", false}, {"trusted", false}});

    // Read once check_device has finished. An unknown name is answered as null, so the member is
    // there for every connected phone.
    const std::optional<std::string> name = *co_await state->device_name.read();
    co_return json_response(json{{"connected", true},
                                 {"deviceCount", check.device_count},
                                 {"identifier", *check.udid},
                                 {"name", name ? json(*name) : json(nullptr)},
                                 {"trusted", check.trusted}});
}

}  // namespace gridlark
