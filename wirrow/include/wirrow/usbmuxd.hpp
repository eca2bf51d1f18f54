#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>

#include "plist/value.hpp"
#include "wirrow/error.hpp"
#include "wirrow/pairing_file.hpp"
#include "wirrow/provider.hpp"
#include "wirrow/read_write.hpp"
#include "wirrow/wirrow.hpp"

namespace wirrow {

inline constexpr const char* default_usbmuxd_socket_path = "/var/run/usbmuxd";

// Sent as "ClientVersionString" with ListDevices.
inline constexpr const char* client_version_string = "wirrow";

class UsbmuxdConnection;

// Where the usbmuxd daemon listens: a Unix socket path (by default /var/run/usbmuxd) or a TCP address.
class UsbmuxdAddr {
public:
    struct UnixSocket {
        std::string path;
        bool operator==(const UnixSocket&) const = default;
    };
    struct TcpSocket {
        boost::asio::ip::address address;
        std::uint16_t port = 0;
        bool operator==(const TcpSocket&) const = default;
    };

    UsbmuxdAddr() : location_(UnixSocket{default_usbmuxd_socket_path}) {}
    UsbmuxdAddr(UnixSocket location) : location_(std::move(location)) {}
    UsbmuxdAddr(TcpSocket location) : location_(std::move(location)) {}

    const std::variant<UnixSocket, TcpSocket>& location() const { return location_; }

    // Opens a socket to the daemon on the calling coroutine's executor; failure is Socket.
    boost::asio::awaitable<Result<UsbmuxdConnection>> connect(std::uint32_t tag) const;

    bool operator==(const UsbmuxdAddr&) const = default;

private:
    std::variant<UnixSocket, TcpSocket> location_;
};

// One usbmuxd packet: a 16-byte little-endian header and an XML property-list payload.
struct RawPacket {
    static constexpr std::size_t header_size = 16;
    static constexpr std::uint32_t version_sent = 1;
    static constexpr std::uint32_t plist_message = 8;

    std::uint32_t size = 0;
    std::uint32_t version = version_sent;
    std::uint32_t message = plist_message;
    std::uint32_t tag = 0;
    std::string payload;

    static Result<RawPacket> from_plist(const plist::Dictionary& dictionary, std::uint32_t tag);
    std::vector<std::uint8_t> encode() const;
    // The payload length a received header announces. Sizes below the header or above
    // max_message_size are UnexpectedResponse.
    static Result<std::size_t> payload_size(std::span<const std::uint8_t, header_size> header);
};

struct UsbConnection {
    bool operator==(const UsbConnection&) const = default;
};
struct NetworkConnection {
    boost::asio::ip::address address;
    bool operator==(const NetworkConnection&) const = default;
};
struct UnknownConnection {
    std::string text;
    bool operator==(const UnknownConnection&) const = default;
};
using Connection = std::variant<UsbConnection, NetworkConnection, UnknownConnection>;

std::string debug_string(const Connection& connection);

struct UsbmuxdDevice {
    Connection connection_type;
    std::string udid;
    std::uint32_t device_id = 0;
    bool operator==(const UsbmuxdDevice&) const = default;
};

// One open socket to the daemon, used for one exchange.
class UsbmuxdConnection {
public:
    UsbmuxdConnection(std::unique_ptr<ReadWrite> socket, std::uint32_t tag);

    // Connects to the default address with tag 0.
    static boost::asio::awaitable<Result<UsbmuxdConnection>> connect_default();

    std::uint32_t tag() const { return tag_; }

    boost::asio::awaitable<Result<void>> write_plist(const plist::Dictionary& dictionary);
    boost::asio::awaitable<Result<plist::Dictionary>> read_plist();

    // Attached phones in the daemon's order; entries that cannot be converted are left out.
    boost::asio::awaitable<Result<std::vector<UsbmuxdDevice>>> get_devices();
    boost::asio::awaitable<Result<PairingFile>> get_pair_record(std::string udid);
    // Consumes the daemon connection: on success its socket carries the phone port's byte stream.
    boost::asio::awaitable<Result<Wirrow>> connect_to_device(std::uint32_t device_id, std::uint16_t port,
                                                             std::string label) &&;

private:
    std::unique_ptr<ReadWrite> socket_;
    std::uint32_t tag_;
};

// Opens connections to one phone through the daemon; every call opens a socket of its own.
class UsbmuxdProvider final : public WirrowProvider {
public:
    UsbmuxdProvider(UsbmuxdAddr addr, std::uint32_t tag, std::string udid, std::uint32_t device_id, std::string label);

    std::string debug_description() const override;
    boost::asio::awaitable<Result<Wirrow>> connect(std::uint16_t port) override;
    const std::string& label() const override { return label_; }
    boost::asio::awaitable<Result<PairingFile>> get_pairing_file() override;

    const UsbmuxdAddr& addr() const { return addr_; }
    std::uint32_t tag() const { return tag_; }
    const std::string& udid() const { return udid_; }
    std::uint32_t device_id() const { return device_id_; }

private:
    UsbmuxdAddr addr_;
    std::uint32_t tag_;
    std::string udid_;
    std::uint32_t device_id_;
    std::string label_;
};

}  // namespace wirrow
