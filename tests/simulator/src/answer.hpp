#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "phone_connection.hpp"
#include "simulator/phone_simulator.hpp"

namespace sim::detail {

using Bytes = std::vector<std::uint8_t>;

// How one protocol wraps a property-list body on the wire.
struct Framing {
    std::function<Bytes(const plist::Value&)> encode;
    std::function<Bytes(std::span<const std::uint8_t> body)> frame;
    // A frame header that announces a body of 0xFFFFFFFF bytes.
    Bytes huge_header;
};

// The 4-byte big-endian length prefix of the phone's services.
Framing service_framing(AnswerFormat format);
// The usbmuxd packet: 16-byte little-endian header, XML body.
Framing usbmuxd_framing(std::uint32_t tag);

enum class After { KeepOpen, Close, Stall };

struct Outgoing {
    Bytes bytes;
    After after = After::KeepOpen;
};

// What to send in place of `normal` (nothing when the request has no answer)
// when `fault` strikes.
Outgoing shape_answer(const Framing& framing, const std::optional<plist::Value>& normal,
                      const std::optional<Fault>& fault);

// Sends and then keeps, closes or stalls the connection. Returns whether the
// conversation may go on.
asio::awaitable<bool> deliver(PhoneConnection& connection, const Outgoing& outgoing);

// Reads and discards until the client leaves, answering nothing.
asio::awaitable<void> stall(PhoneConnection& connection);

// Bytes that no property-list reader accepts.
Bytes garbage_bytes();

}  // namespace sim::detail
