/*
 * Talks to the usbmuxd daemon over a Unix or TCP socket. UsbmuxdAddr::connect opens the socket and
 * wraps it in a UsbmuxdConnection, whose requests each write one packet and read one reply, so
 * they must run one after another on the same connection. connect_to_device starts the same way,
 * but on success it gives the socket away: from then on it carries the traffic of the device's
 * port and no more daemon packets.
 */
#include <array>
#include <cerrno>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "io.hpp"
#include "plist/plist.hpp"
#include "usbmuxd/replies.hpp"
#include "wirrow/usbmuxd.hpp"
#include "wirrow/utils/describe_plist.hpp"

namespace wirrow {
namespace {

namespace asio = boost::asio;
using asio::as_tuple;
using asio::use_awaitable;

// Opened close-on-exec, which asio does not do: a program the application starts must not hold
// a connection to the daemon or the phone.
template <class Socket, class Endpoint>
asio::awaitable<Result<std::unique_ptr<ReadWrite>>> open_socket(const Endpoint& endpoint) {
    // The socket runs on the executor of the coroutine that awaits this one.
    Socket socket(co_await asio::this_coro::executor);
    const int fd = ::socket(endpoint.protocol().family(), endpoint.protocol().type() | SOCK_CLOEXEC, 0);
    if (fd < 0) co_return WirrowError::socket(boost::system::error_code(errno, boost::system::system_category()));
    boost::system::error_code assigned;
    socket.assign(endpoint.protocol(), fd, assigned);
    // Until assign succeeds the descriptor belongs to this function and must be closed by hand;
    // afterwards the socket object closes it, also when connecting fails.
    if (assigned) {
        ::close(fd);
        co_return WirrowError::socket(assigned);
    }
    // as_tuple delivers the error as a value, where plain use_awaitable would throw.
    auto [error] = co_await socket.async_connect(endpoint, as_tuple(use_awaitable));
    if (error) co_return WirrowError::socket(error);
    co_return make_stream(std::move(socket));
}

asio::awaitable<Result<std::unique_ptr<ReadWrite>>> open_daemon_socket(
    const std::variant<UsbmuxdAddr::UnixSocket, UsbmuxdAddr::TcpSocket>& location) {
    // The path needs room for a terminating null as well, hence the >= below: with the 108 bytes
    // that Linux gives sun_path, 107 characters is the longest path accepted.
    if (const auto* unix_socket = std::get_if<UsbmuxdAddr::UnixSocket>(&location)) {
        // asio throws for a path that does not fit into sockaddr_un.
        if (unix_socket->path.size() >= sizeof(sockaddr_un::sun_path))
            co_return WirrowError::socket(asio::error::name_too_long);
        co_return co_await open_socket<asio::local::stream_protocol::socket>(
            asio::local::stream_protocol::endpoint(unix_socket->path));
    }
    // The variant has just these two alternatives, so std::get cannot throw here.
    const auto& tcp = std::get<UsbmuxdAddr::TcpSocket>(location);
    co_return co_await open_socket<asio::ip::tcp::socket>(asio::ip::tcp::endpoint(tcp.address, tcp.port));
}

// Visitor behind debug_string. A new alternative in Connection needs an overload here, or
// std::visit does not compile.
struct ConnectionText {
    std::string operator()(const UsbConnection&) const { return "Usb"; }
    std::string operator()(const NetworkConnection& c) const { return "Network(" + c.address.to_string() + ")"; }
    std::string operator()(const UnknownConnection& c) const { return "Unknown(" + c.text + ")"; }
};

}  // namespace

std::string debug_string(const Connection& connection) { return std::visit(ConnectionText{}, connection); }

// The tag stays with the connection and goes into the header of each packet it writes.
asio::awaitable<Result<UsbmuxdConnection>> UsbmuxdAddr::connect(std::uint32_t tag) const {
    auto socket = co_await open_daemon_socket(location_);
    if (!socket) co_return socket.error();
    co_return UsbmuxdConnection(std::move(*socket), tag);
}

UsbmuxdConnection::UsbmuxdConnection(std::unique_ptr<ReadWrite> socket, std::uint32_t tag)
    : socket_(std::move(socket)), tag_(tag) {}

asio::awaitable<Result<UsbmuxdConnection>> UsbmuxdConnection::connect_default() {
    co_return co_await UsbmuxdAddr().connect(0);
}

asio::awaitable<Result<void>> UsbmuxdConnection::write_plist(const plist::Dictionary& dictionary) {
    // socket_ is null once the connection has been moved from, as connect_to_device does.
    if (!socket_) co_return WirrowError(ErrorKind::NoEstablishedConnection);
    auto packet = RawPacket::from_plist(dictionary, tag_);
    if (!packet) co_return packet.error();
    // asio::buffer only refers to these bytes, so they are kept in a local that lives until the
    // write has finished.
    const std::vector<std::uint8_t> bytes = packet->encode();
    if (auto error = co_await write_all(*socket_, asio::buffer(bytes))) co_return WirrowError::socket(error);
    co_return Result<void>{};
}

// Reads one whole packet in two steps: the fixed-size header first, which tells how long the
// payload is, then exactly that many bytes. After a failure partway through, the stream may no
// longer stand at the start of a packet, so the connection should not be reused.
asio::awaitable<Result<plist::Dictionary>> UsbmuxdConnection::read_plist() {
    if (!socket_) co_return WirrowError(ErrorKind::NoEstablishedConnection);
    std::array<std::uint8_t, RawPacket::header_size> header;
    if (auto error = co_await read_exact(*socket_, asio::buffer(header))) co_return WirrowError::socket(error);
    // Sizes that are too small or above the limit are refused here, before the payload is read.
    auto size = RawPacket::payload_size(header);
    if (!size) co_return size.error();
    spdlog::debug("Reading {} bytes from muxer", *size);

    std::vector<std::uint8_t> payload;
    if (auto error = co_await read_body(*socket_, *size, payload)) co_return WirrowError::socket(error);
    auto value = plist::read(payload);
    if (!value) co_return WirrowError::plist(value.error());
    // A payload can be a well-formed property list and still have another kind at its root;
    // callers look up keys, so only a dictionary will do.
    auto* dictionary = value->get_if<plist::Dictionary>();
    if (!dictionary) co_return WirrowError::plist({plist::ErrorKind::Malformed, "usbmuxd reply is not a dictionary"});
    // The check avoids building the description when debug messages are turned off.
    if (spdlog::should_log(spdlog::level::debug)) spdlog::debug("Read from muxer: {}", describe(*dictionary));
    co_return std::move(*dictionary);
}

asio::awaitable<Result<std::vector<UsbmuxdDevice>>> UsbmuxdConnection::get_devices() {
    const plist::Dictionary request{
        {"MessageType", "ListDevices"},
        {"ClientVersionString", client_version_string},
        {"kLibUSBMuxVersion", 3},
    };
    if (auto sent = co_await write_plist(request); !sent) co_return sent.error();
    auto reply = co_await read_plist();
    if (!reply) co_return reply.error();
    // A reply of the wrong shape fails the whole call, unlike an entry that merely cannot be
    // turned into a device.
    auto response = usbmuxd::parse_list_devices(*reply);
    if (!response) co_return response.error();

    std::vector<UsbmuxdDevice> devices;
    // An entry that to_device refuses, such as a network device without an address, is left out
    // and the others are still returned. An empty list gives an empty vector and no error.
    for (const auto& entry : response->device_list)
        if (auto device = usbmuxd::to_device(entry)) devices.push_back(std::move(*device));
    co_return devices;
}

asio::awaitable<Result<PairingFile>> UsbmuxdConnection::get_pair_record(std::string udid) {
    spdlog::debug("Getting pair record for {}", udid);
    const plist::Dictionary request{{"MessageType", "ReadPairRecord"}, {"PairRecordID", udid}};
    if (auto sent = co_await write_plist(request); !sent) co_return sent.error();
    auto reply = co_await read_plist();
    if (!reply) co_return reply.error();
    // The pairing record is itself serialized and arrives as one data value inside the reply. A
    // missing entry and one of another kind both lead to the error below.
    if (const plist::Value* record = reply->find("PairRecordData"))
        if (const auto* bytes = record->get_if<plist::Data>()) co_return PairingFile::from_bytes(*bytes);
    co_return WirrowError::unexpected_response("missing PairRecordData in pair record response");
}

// Callable only on an rvalue, because it uses up the connection. The body first runs when the
// result is awaited, so the object moved from must still exist at that point.
asio::awaitable<Result<Wirrow>> UsbmuxdConnection::connect_to_device(std::uint32_t device_id, std::uint16_t port,
                                                                    std::string label) && {
    // Whatever happens, the daemon connection ends here: handed on to the Wirrow, or closed.
    UsbmuxdConnection connection = std::move(*this);
    spdlog::debug("Connecting to device {} on port {}", device_id, port);
    // The daemon expects the port in network byte order, so the two bytes trade places. For
    // 0x1234, the shifts give 0x12 and 0x123400, together 0x123412, and the cast keeps 0x3412.
    // Port 80 is sent as 20480.
    const auto swapped_port = static_cast<std::uint16_t>((port >> 8) | (port << 8));
    const plist::Dictionary request{
        {"MessageType", "Connect"},
        {"DeviceID", std::uint64_t{device_id}},
        {"PortNumber", std::uint64_t{swapped_port}},
    };
    if (auto sent = co_await connection.write_plist(request); !sent) co_return sent.error();
    auto reply = co_await connection.read_plist();
    if (!reply) co_return reply.error();

    const plist::Value* number_entry = reply->find("Number");
    // A missing entry and one that is not an integer both leave number null.
    const auto* number = number_entry ? number_entry->get_if<plist::Integer>() : nullptr;
    if (!number) co_return WirrowError::unexpected_response("missing Number field in usbmuxd connect response");
    // Only 0 hands the socket on. In the other cases connection still owns it and closes it on
    // return. Codes without a case of their own, such as 4 and 5, end up in default.
    switch (*number) {
    case 0: co_return Wirrow(std::move(connection.socket_), std::move(label));
    case 1: co_return WirrowError::usbmuxd_connect(UsbmuxdConnectError::BadCommand);
    case 2: co_return WirrowError::usbmuxd_connect(UsbmuxdConnectError::BadDevice);
    case 3: co_return WirrowError::usbmuxd_connect(UsbmuxdConnectError::ConnectionRefused);
    case 6: co_return WirrowError::usbmuxd_connect(UsbmuxdConnectError::BadVersion);
    default: co_return WirrowError::unexpected_response("unknown usbmuxd connect error code");
    }
}

}  // namespace wirrow
