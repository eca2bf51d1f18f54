#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/endian/conversion.hpp>

#include "plist/plist.hpp"
#include "wirrow/wirrow.hpp"

namespace wirrow_test {

using LocalSocket = boost::asio::local::stream_protocol::socket;

// A Wirrow on one end of a socket pair; the test plays the device on the other end with blocking
// calls (the socket buffer holds what the small test messages need).
struct ChannelPair {
    boost::asio::io_context context;
    LocalSocket device{context};
    wirrow::Wirrow channel{nullptr, "test-label"};

    ChannelPair() {
        LocalSocket host(context);
        boost::asio::local::connect_pair(host, device);
        channel = wirrow::Wirrow(wirrow::make_stream(std::move(host)), "test-label");
    }

    void device_sends(const std::vector<std::uint8_t>& bytes) { boost::asio::write(device, boost::asio::buffer(bytes)); }

    // One framed message the host sent, parsed.
    plist::Value device_receives() {
        std::uint8_t prefix[4];
        boost::asio::read(device, boost::asio::buffer(prefix));
        std::vector<std::uint8_t> body(boost::endian::load_big_u32(prefix));
        boost::asio::read(device, boost::asio::buffer(body));
        return plist::read(body).value();
    }
};

inline std::vector<std::uint8_t> frame(const std::string& body) {
    std::vector<std::uint8_t> bytes(4);
    boost::endian::store_big_u32(bytes.data(), static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

inline std::vector<std::uint8_t> frame_binary(const plist::Value& value) { return frame(plist::write_binary(value)); }
inline std::vector<std::uint8_t> frame_xml(const plist::Value& value) { return frame(plist::write_xml(value)); }

}  // namespace wirrow_test
