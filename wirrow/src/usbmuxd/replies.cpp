/*
 * Turns the daemon's device list reply into UsbmuxdDevice values in two steps. parse_list_devices
 * checks that fields are present and of the right kind, and fails as a whole on the first bad
 * entry. to_device then interprets a single entry, including its raw address bytes, and its
 * failure concerns that entry alone. Connection types and address families that are not recognized
 * become an UnknownConnection and not an error.
 */
#include "usbmuxd/replies.hpp"

#include <array>
#include <cstdio>

#include <spdlog/spdlog.h>

namespace wirrow::usbmuxd {
namespace {

WirrowError shape_error(std::string what) {
    return WirrowError::plist({plist::ErrorKind::Malformed, "ListDevices reply: " + std::move(what)});
}

// Looks up a key and checks its kind. An absent optional key gives a null pointer, but a value of
// the wrong kind is an error even when the key is optional. The pointer refers into the
// dictionary, which must outlive it.
template <class T>
Result<const T*> field(const plist::Dictionary& dictionary, std::string_view key, bool required) {
    const plist::Value* value = dictionary.find(key);
    if (!value) {
        if (required) return shape_error("missing " + std::string(key));
        return static_cast<const T*>(nullptr);
    }
    const T* typed = value->get_if<T>();
    if (!typed) return shape_error("wrong kind for " + std::string(key));
    return typed;
}

Result<DeviceListResponse> parse_entry(const plist::Value& value) {
    const auto* entry = value.get_if<plist::Dictionary>();
    if (!entry) return shape_error("device entry is not a dictionary");

    auto device_id = field<plist::Integer>(*entry, "DeviceID", true);
    if (!device_id) return device_id.error();
    // The first star opens the Result and the second follows the pointer, which cannot be null for
    // a required key. The range is checked before the cast to 32 bits further down, which would
    // turn 4294967296 into 0.
    if (**device_id < 0 || **device_id > 0xFFFFFFFF) return shape_error("DeviceID out of range");
    auto properties = field<plist::Dictionary>(*entry, "Properties", true);
    if (!properties) return properties.error();

    auto connection_type = field<std::string>(**properties, "ConnectionType", true);
    if (!connection_type) return connection_type.error();
    auto serial_number = field<std::string>(**properties, "SerialNumber", true);
    if (!serial_number) return serial_number.error();
    auto network_address = field<plist::Data>(**properties, "NetworkAddress", false);
    if (!network_address) return network_address.error();

    DeviceListResponse parsed;
    parsed.device_id = static_cast<std::uint32_t>(**device_id);
    parsed.properties.connection_type = **connection_type;
    parsed.properties.serial_number = **serial_number;
    // Stays empty when the key is absent; whether that matters depends on the connection type,
    // which to_device looks at.
    if (*network_address) parsed.properties.network_address = **network_address;
    return parsed;
}

std::string hex_byte(std::uint8_t byte) {
    // Two digits and the terminating null: 10 becomes "0A".
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// The "NetworkAddress" record is a socket address: a BSD-style length byte then the family byte, or
// a Linux-style family in the first byte.
Result<Connection> network_connection(const std::optional<plist::Data>& record) {
    if (!record) {
        spdlog::warn("Device is network attached, but has no network info");
        return WirrowError::unexpected_response("network device missing NetworkAddress field");
    }
    const plist::Data& bytes = *record;
    // Checked before any byte is read, since the tests below look at the first two.
    if (bytes.size() < 8) {
        spdlog::warn("Device address bytes len < 8");
        return WirrowError::unexpected_response("network address too short, expected at least 8 bytes");
    }
    const std::uint8_t b0 = bytes[0], b1 = bytes[1];
    // Accepts both layouts: family 0x02 in the first byte, or length 0x10 (16) followed by family
    // 0x02.
    if (b0 == 0x02 || (b0 == 0x10 && b1 == 0x02)) {
        if (bytes.size() < 16) {
            spdlog::warn("IPv4 address is less than 16 bytes");
            return WirrowError::unexpected_response("IPv4 network address too short, expected 16 bytes");
        }
        // In an IPv4 socket address the family part and the port take two bytes each, so the
        // address starts at byte 4. The port is not used.
        return NetworkConnection{boost::asio::ip::address_v4({bytes[4], bytes[5], bytes[6], bytes[7]})};
    }
    // The same two layouts for family 0x1E, here with length 0x1C (28).
    if (b0 == 0x1E || (b0 == 0x1C && b1 == 0x1E)) {
        if (bytes.size() < 28) {
            spdlog::warn("IPv6 address is less than 28 bytes");
            return WirrowError::unexpected_response("IPv6 network address too short, expected 28 bytes");
        }
        boost::asio::ip::address_v6::bytes_type address;
        // Eight bytes of family, port and flow information come first, so the 16 address bytes are
        // 8 to 23. The last four of the 28 hold the scope, which is not kept.
        std::copy(bytes.begin() + 8, bytes.begin() + 24, address.begin());
        return NetworkConnection{boost::asio::ip::address_v6(address)};
    }
    // The length byte fits IPv4 but the family does not, so the family in the second byte is the
    // one reported: 10 0A gives "Network 0A".
    if (b0 == 0x10) {
        spdlog::warn("Expected IPv4 family (02) but got {} for length 0x10", hex_byte(b1));
        return UnknownConnection{"Network " + hex_byte(b1)};
    }
    if (b0 == 0x1C) {
        spdlog::warn("Expected IPv6 family (1E) but got {} for length 0x1C", hex_byte(b1));
        return UnknownConnection{"Network " + hex_byte(b1)};
    }
    // The first byte is none of the known lengths or families, so it is taken as the family
    // itself.
    spdlog::warn("Unknown IP address protocol: {}", hex_byte(b0));
    return UnknownConnection{"Network " + hex_byte(b0)};
}

}  // namespace

Result<ListDevicesResponse> parse_list_devices(const plist::Dictionary& reply) {
    auto list = field<plist::Array>(reply, "DeviceList", true);
    if (!list) return list.error();
    ListDevicesResponse response;
    response.device_list.reserve((*list)->size());
    // Devices keep the order of the reply, and an empty list is a valid result.
    for (const plist::Value& value : **list) {
        auto entry = parse_entry(value);
        if (!entry) return entry.error();
        response.device_list.push_back(std::move(*entry));
    }
    return response;
}

Result<UsbmuxdDevice> to_device(const DeviceListResponse& entry) {
    Connection connection;
    const std::string& type = entry.properties.connection_type;
    // The comparison is exact, so a type in another case, such as "usb", is kept as an
    // UnknownConnection with its text.
    if (type == "USB") {
        connection = UsbConnection{};
    } else if (type == "Network") {
        // The address record is looked at only for network devices, so a USB entry does not fail
        // over a bad one.
        auto network = network_connection(entry.properties.network_address);
        if (!network) return network.error();
        connection = std::move(*network);
    } else {
        connection = UnknownConnection{type};
    }
    spdlog::debug("Connection type: {}", debug_string(connection));
    return UsbmuxdDevice{std::move(connection), entry.properties.serial_number, entry.device_id};
}

}  // namespace wirrow::usbmuxd
