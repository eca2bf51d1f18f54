/*
 * Turns property lists into usbmuxd packets and works out the payload length from a received
 * header. A packet is four little-endian 32-bit fields, size, version, message and tag, followed
 * by the payload, which from_plist writes as XML. The size field counts header and payload
 * together.
 */
#include <boost/endian/conversion.hpp>

#include "plist/plist.hpp"
#include "plist/utf8.hpp"
#include "wirrow/usbmuxd.hpp"

namespace wirrow {

Result<RawPacket> RawPacket::from_plist(const plist::Dictionary& dictionary, std::uint32_t tag) {
    RawPacket packet;
    packet.payload = plist::write_xml(plist::Value(dictionary));
    if (!plist::is_valid_utf8(packet.payload))
        return WirrowError::utf8_conversion(std::vector<std::uint8_t>(packet.payload.begin(), packet.payload.end()));
    // Subtracting from the limit avoids a sum that could overflow. Received packets are held to
    // the same limit.
    if (packet.payload.size() > max_message_size - header_size)
        return WirrowError::unexpected_response("usbmuxd packet too large to send");
    packet.size = static_cast<std::uint32_t>(header_size + packet.payload.size());
    packet.tag = tag;
    return packet;
}

// Writes size as stored and does not recompute it, so whoever changes payload after from_plist
// must update size too.
std::vector<std::uint8_t> RawPacket::encode() const {
    std::vector<std::uint8_t> bytes(header_size + payload.size());
    boost::endian::store_little_u32(bytes.data(), size);
    boost::endian::store_little_u32(bytes.data() + 4, version);
    boost::endian::store_little_u32(bytes.data() + 8, message);
    boost::endian::store_little_u32(bytes.data() + 12, tag);
    std::copy(payload.begin(), payload.end(), bytes.begin() + header_size);
    return bytes;
}

Result<std::size_t> RawPacket::payload_size(std::span<const std::uint8_t, header_size> header) {
    const std::uint32_t size = boost::endian::load_little_u32(header.data());
    // A smaller value would wrap around to a huge length in the unsigned subtraction below. A size
    // equal to header_size is valid and means an empty payload.
    if (size < header_size)
        return WirrowError::unexpected_response("usbmuxd packet size " + std::to_string(size) +
                                                " is smaller than its header");
    if (size > max_message_size)
        return WirrowError::unexpected_response("usbmuxd packet size " + std::to_string(size) +
                                                " exceeds the limit of " + std::to_string(max_message_size));
    return size - header_size;
}

}  // namespace wirrow
