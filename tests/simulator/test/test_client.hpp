#pragma once

// A blocking client that speaks the daemon's and the phone's framing byte by
// byte, written for these tests only, so that the simulator is checked against
// something other than the device link library.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl.hpp>

#include "plist/value.hpp"
#include "simulator/pairing_record.hpp"

namespace sim::test {

using Bytes = std::vector<std::uint8_t>;

struct Packet {
    std::uint32_t size = 0, version = 0, message = 0, tag = 0;
    Bytes payload;
};

class TestClient {
public:
    explicit TestClient(const std::filesystem::path& socket_path);

    // usbmuxd: one request packet out, one reply packet in.
    void send_packet(const plist::Value& body, std::uint32_t tag = 0, std::uint32_t version = 1);
    Packet read_packet();
    plist::Dictionary exchange(const plist::Value& body, std::uint32_t tag = 0);
    // Connect with the port in the daemon's byte order; returns the result number.
    std::int64_t connect(std::uint32_t device_id, std::uint16_t port);

    // Phone services: 4-byte big-endian length prefix, XML out.
    void send_message(const plist::Value& message);
    Bytes read_message_body();
    plist::Value request(const plist::Value& message);

    // Client side of TLS with the record's host certificate (or none); returns
    // the phone's certificate in DER, or nothing when the handshake failed. In
    // TLS 1.3 a refused client certificate shows only at the next read.
    std::optional<Bytes> start_tls(const PairingRecord& record, bool present_host_certificate = true);

    void write_raw(const Bytes& bytes);
    // Reads until the phone closes the connection.
    Bytes read_to_end();

private:
    void read_exact(void* data, std::size_t size);

    boost::asio::io_context io_;
    boost::asio::local::stream_protocol::socket socket_;
    std::unique_ptr<boost::asio::ssl::context> tls_context_;
    std::unique_ptr<boost::asio::ssl::stream<boost::asio::local::stream_protocol::socket&>> tls_;
};

// The DER bytes of the first certificate in PEM text.
Bytes certificate_der(const std::string& pem);

plist::Value parse(const Bytes& bytes);

}  // namespace sim::test
