#pragma once

#include <cstdint>
#include <optional>

#include "phone_connection.hpp"
#include "plist/value.hpp"

namespace sim::detail {

// Bounds on what a client may send before anything is allocated for it.
inline constexpr std::uint32_t max_service_message = 64u << 20;
inline constexpr std::uint32_t max_usbmuxd_packet = 1u << 20;

// One length-prefixed property list from a phone service client; nothing when
// the client left, announced too much or sent no property list.
asio::awaitable<std::optional<plist::Value>> read_service_message(PhoneConnection& connection);

struct UsbmuxdPacket {
    std::uint32_t version = 0;
    std::uint32_t message = 0;
    std::uint32_t tag = 0;
    std::optional<plist::Value> body;  // absent when the payload is no property list
};

// One daemon request packet; nothing when the client left or the size is out of bounds.
asio::awaitable<std::optional<UsbmuxdPacket>> read_usbmuxd_packet(PhoneConnection& connection);

}  // namespace sim::detail
