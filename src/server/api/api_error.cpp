#include "gridlark/api/api_error.hpp"

#include <nlohmann/json.hpp>

#include "gridlark/http/responses.hpp"

namespace gridlark {

ApiError api_error(DeviceError error) {
    switch (error) {
        case DeviceError::no_device:
            break;
    }
    return err(http::status::bad_request, "no_device", "No device connected");
}

Response error_response(const ApiError& error) {
    // nlohmann objects sort their members, and "code" < "detail" anyway, but the order is part
    // of the contract, so it is not left to chance.
    nlohmann::ordered_json body;
    body["code"] = error.body.code;
    body["detail"] = error.body.detail;
    return content_response(error.status, "application/json",
                            body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace gridlark
