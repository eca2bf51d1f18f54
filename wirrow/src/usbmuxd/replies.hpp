#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plist/value.hpp"
#include "wirrow/error.hpp"
#include "wirrow/usbmuxd.hpp"

namespace wirrow::usbmuxd {

// The daemon's ListDevices reply, as far as it is used. Other keys are ignored.
struct DevicePropertiesResponse {
    std::string connection_type;
    std::string serial_number;
    std::optional<plist::Data> network_address;
};

struct DeviceListResponse {
    std::uint32_t device_id = 0;
    DevicePropertiesResponse properties;
};

struct ListDevicesResponse {
    std::vector<DeviceListResponse> device_list;
};

// A reply of any other shape is Plist.
Result<ListDevicesResponse> parse_list_devices(const plist::Dictionary& reply);

// Fails with UnexpectedResponse for a network entry whose address record is unusable.
Result<UsbmuxdDevice> to_device(const DeviceListResponse& entry);

}  // namespace wirrow::usbmuxd
