#pragma once

#include <string>

#include <boost/system/result.hpp>

#include "gridlark/device/device_session.hpp"
#include "gridlark/http/message.hpp"

namespace gridlark {

// The JSON body of every failed API request; `code` is written before `detail`.
struct ErrorBody {
    std::string code;
    std::string detail;
};

// How an API request failed: the status and the body it is answered with.
struct ApiError {
    http::status status;
    ErrorBody body;
};

template <class T>
using ApiResult = boost::system::result<T, ApiError>;

inline ApiError err(http::status status, std::string code, std::string detail) {
    return ApiError{status, ErrorBody{std::move(code), std::move(detail)}};
}

// What the API answers when the device library finds no phone to act on.
ApiError api_error(DeviceError error);

// The API's error: {"code": ..., "detail": ...}, members in that order.
Response error_response(const ApiError& error);

}  // namespace gridlark
