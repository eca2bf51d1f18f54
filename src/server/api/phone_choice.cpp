// SPDX-License-Identifier: GPL-3.0-or-later
#include "gridlark/api/phone_choice.hpp"

#include <optional>
#include <string>
#include <variant>

#include <boost/url/parse.hpp>

#include "gridlark/api/backup_store.hpp"
#include "gridlark/device/device_session.hpp"
#include "gridlark/http/responses.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

// Kept apart from a query that does not parse: without a name the request goes on with the default
// state, while a bad query is refused.
struct NoPhoneNamed {};
struct BadQuery {};
using QueryUdid = std::variant<NoPhoneNamed, BadQuery, std::string>;

// The first udid parameter wins, with percent escapes decoded. An empty value still counts as a
// name.
QueryUdid query_udid(const Request& request) {
    const auto text = request.target();
    auto target = boost::urls::parse_origin_form(std::string_view(text.data(), text.size()));
    if (!target) return BadQuery{};
    for (const auto& param : target->params())
        if (param.key == "udid") return std::string(param.value);
    return NoPhoneNamed{};
}

std::vector<wirrow::UsbmuxdDevice> usb_only(std::vector<wirrow::UsbmuxdDevice> devices) {
    std::erase_if(devices, [](const auto& device) { return !std::holds_alternative<wirrow::UsbConnection>(device.connection_type); });
    return devices;
}

}  // namespace

// Phones are queried one after another, so the answer follows the order of the device list. The
// count passed to the check covers USB devices only, and a phone whose name is unknown gets a null
// name.
boost::asio::awaitable<json> attached_phones(AppState& app) {
    const auto devices = usb_only(co_await list_devices(app));
    json phones = json::array();
    for (const auto& device : devices) {
        const auto phone = co_await phone_state(app, device.udid);
        const DeviceCheck check = co_await check_selected_device(*phone, device, devices.size());
        const std::optional<std::string> name = *co_await phone->device_name.read();
        phones.push_back(json{{"backupFolder", device_folder_name(name, device.udid)},
                              {"connection", "USB"},
                              {"name", name ? json(*name) : json(nullptr)},
                              {"trusted", check.trusted},
                              {"udid", device.udid}});
    }
    co_return phones;
}

namespace {

// The app and the handler are taken by value and live in the coroutine's frame; the request and
// the parameters are references and must stay valid until the response is complete.
boost::asio::awaitable<Response> on_chosen_phone(std::shared_ptr<AppState> app, AppEndpoint handler, const Request& request,
                                                 const RouteParams& params) {
    const QueryUdid named = query_udid(request);
    if (std::holds_alternative<BadQuery>(named))
        co_return text_response(http::status::bad_request, "Failed to deserialize query string");
    if (std::holds_alternative<NoPhoneNamed>(named)) co_return co_await handler(std::move(app), request, params);

    const std::string& udid = std::get<std::string>(named);
    const auto devices = usb_only(co_await list_devices(*app));
    for (const auto& device : devices) {
        if (device.udid != udid) continue;
        auto phone = co_await phone_state(*app, udid);
        // The result is not looked at here, so the handler runs whatever the check found,
        // including for a phone that is not trusted.
        co_await check_selected_device(*phone, device, devices.size());
        co_return co_await handler(std::move(phone), request, params);
    }
    // Reads the device list again, so the phones in this answer can differ from those just
    // searched.
    json attached = co_await attached_phones(*app);
    co_return json_response(http::status::not_found, json{{"code", "device_not_found"},
                                                          {"detail", "No iPhone with this UDID is attached"},
                                                          {"devices", std::move(attached)}});
}

}  // namespace

Handler with_chosen_phone(std::shared_ptr<AppState> app, AppEndpoint handler) {
    // The lambda is a plain function that returns the coroutine. Its captures are copied on each
    // call, so one handler can serve many requests and a running one does not depend on the lambda
    // staying alive.
    return [app = std::move(app), handler = std::move(handler)](const Request& request, const RouteParams& params) {
        return on_chosen_phone(app, handler, request, params);
    };
}

boost::asio::awaitable<Response> api_list_devices(std::shared_ptr<AppState> state, const Request&, const RouteParams&) {
    co_return json_response(co_await attached_phones(*state));
}

}  // namespace gridlark
