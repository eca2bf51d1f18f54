/*
 * Tests the usbmuxd side of the library: the packet header on its own, then listing devices,
 * connecting to ports and fetching pair records through a simulated daemon. The helpers in Usbmuxd
 * run one request each in a coroutine and return a Result, so most checks work on plain values
 * rather than open sockets. Faults are set on the simulator before a helper is called, on the
 * daemon for listings and on a phone for connects. Two tables map wrong or refusing replies to the
 * errors they must produce.
 */
#include <boost/asio/this_coro.hpp>
#include <boost/endian/conversion.hpp>
#include <gtest/gtest.h>

#include "plist/plist.hpp"
#include "run_coroutine.hpp"
#include "support/simulator_fixture.hpp"
#include "wirrow/usbmuxd.hpp"

namespace {

namespace asio = boost::asio;
using wirrow::ErrorKind;
using wirrow::Result;
using wirrow::UsbmuxdConnectError;
using wirrow::UsbmuxdDevice;
using gridlark::test::run;
using wirrow_test::SimulatorTest;

// The header is four little-endian 32-bit fields: the size of the entire packet including these 16
// bytes, then 1, 8 and the tag. The tag 0x01020304 has four different bytes, so a wrong byte order
// would show.
TEST(UsbmuxdPacket, EncodesLittleEndianHeaderAndXml) {
    const auto packet = wirrow::RawPacket::from_plist({{"MessageType", "ListDevices"}}, 0x01020304).value();
    const auto bytes = packet.encode();
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(boost::endian::load_little_u32(bytes.data()), bytes.size());
    EXPECT_EQ(boost::endian::load_little_u32(bytes.data() + 4), 1u);
    EXPECT_EQ(boost::endian::load_little_u32(bytes.data() + 8), 8u);
    EXPECT_EQ(boost::endian::load_little_u32(bytes.data() + 12), 0x01020304u);
    const std::string payload(bytes.begin() + 16, bytes.end());
    EXPECT_TRUE(payload.starts_with("<?xml"));
}

TEST(UsbmuxdPacket, SizeFieldIsBounded) {
    struct Case {
        std::uint32_t size;
        std::optional<std::size_t> payload;
    };
    // The size counts the 16-byte header, so 16 means an empty payload and 17 means one byte. The
    // upper bound is inclusive: max_message_size is accepted and one more is refused. Sizes 0 and
    // 15 must be refused too, because subtracting 16 from them would wrap round.
    for (const Case c : {Case{0, std::nullopt}, Case{15, std::nullopt}, Case{16, 0}, Case{17, 1},
                         Case{wirrow::max_message_size, wirrow::max_message_size - 16},
                         Case{wirrow::max_message_size + 1, std::nullopt}, Case{0xFFFFFFFF, std::nullopt}}) {
        // The other fields stay zero, so the size alone decides the outcome in these cases.
        std::array<std::uint8_t, 16> header{};
        boost::endian::store_little_u32(header.data(), c.size);
        auto payload = wirrow::RawPacket::payload_size(header);
        // Fatal on a mismatch, because the branch below dereferences c.payload whenever payload
        // has a value.
        ASSERT_EQ(payload.has_value(), c.payload.has_value()) << c.size;
        if (payload) {
            EXPECT_EQ(*payload, *c.payload);
        } else {
            EXPECT_EQ(payload.error().kind(), ErrorKind::UnexpectedResponse);
        }
    }
}

// Wraps the daemon operations as blocking calls. The helpers pass errors on instead of asserting,
// so a test can expect either outcome.
class Usbmuxd : public SimulatorTest {
protected:
    Result<std::vector<UsbmuxdDevice>> list_devices() {
        // The address goes in as an argument rather than a capture, so the coroutine frame owns
        // its copy. The resulting list is plain data and may leave the coroutine, while the
        // connection it came from is destroyed inside.
        return run([](wirrow::UsbmuxdAddr addr) -> asio::awaitable<Result<std::vector<UsbmuxdDevice>>> {
            auto connection = co_await addr.connect(0);
            if (!connection) co_return connection.error();
            co_return co_await connection->get_devices();
        }(addr()));
    }

    // The connection is dropped inside: a socket must not outlive the io_context of run().
    Result<void> connect(std::uint32_t device_id, std::uint16_t port) {
        return run([](wirrow::UsbmuxdProvider provider, std::uint16_t port) -> asio::awaitable<Result<void>> {
            auto connection = co_await provider.connect(port);
            if (!connection) co_return connection.error();
            co_return Result<void>{};
        }(provider(device_id), port));
    }

    Result<wirrow::PairingFile> pairing_file(std::uint32_t device_id, const std::string& udid) {
        return run([](wirrow::UsbmuxdProvider provider) -> asio::awaitable<Result<wirrow::PairingFile>> {
            co_return co_await provider.get_pairing_file();
        }(provider(device_id, udid)));
    }
};

// Builds a phone for listings. Leaving out the address keeps network_address unset, which the
// no-address entry below relies on.
sim::PhoneSpec phone(std::string udid, std::string type, std::optional<plist::Data> address = std::nullopt) {
    sim::PhoneSpec spec;
    spec.udid = std::move(udid);
    spec.connection_type = std::move(type);
    spec.network_address = std::move(address);
    spec.trusted = false;  // no pairing record needed for listing
    return spec;
}

// The size must be at least the length of the prefix, because the copy has no bound of its own.
// The remaining bytes stay zero, which is why linux-v6 below reads as the address ::.
plist::Data bytes_with_prefix(std::initializer_list<std::uint8_t> prefix, std::size_t size) {
    plist::Data data(size, 0);
    std::copy(prefix.begin(), prefix.end(), data.begin());
    return data;
}

// A daemon without phones gives a successful, empty list, so callers can tell it from a failed
// listing.
TEST_F(Usbmuxd, EmptyDeviceListIsNoError) {
    auto devices = list_devices();
    ASSERT_TRUE(devices) << devices.error().debug_string();
    EXPECT_TRUE(devices->empty());
}

// The simulator numbers phones from 1 in the order they are added, and the gaps in the expected
// ids show what was dropped: 2, 7, 8 and 12. A Network entry is dropped if its address is missing
// or too short, while an unfamiliar family or connection type is kept as UnknownConnection.
TEST_F(Usbmuxd, ConvertsEveryKindOfEntryAndDropsBadOnes) {
    std::array<std::uint8_t, 16> v6{};
    v6[0] = 0xFE;
    v6[1] = 0x80;
    v6[15] = 0x42;
    add_phone(phone("usb", "USB"));
    add_phone(phone("short", "Network", plist::Data(6, 0x10)));
    add_phone(phone("v4", "Network", sim::ipv4_address(192, 168, 2, 7)));
    add_phone(phone("v6", "Network", sim::ipv6_address(v6)));
    // Here the family comes first, in two bytes, instead of after a length byte. The IPv4 address
    // sits in bytes 4 to 7, giving 10.0.0.9.
    add_phone(phone("linux-v4", "Network", bytes_with_prefix({0x02, 0x00, 0, 0, 10, 0, 0, 9}, 16)));
    add_phone(phone("linux-v6", "Network", bytes_with_prefix({0x1E, 0x00}, 28)));
    // Both this entry and the next hold fewer bytes than their first byte declares: 12 against 16
    // (0x10), and 27 against 28 (0x1C).
    add_phone(phone("v4-short", "Network", bytes_with_prefix({0x10, 0x02}, 12)));
    add_phone(phone("v6-short", "Network", bytes_with_prefix({0x1C, 0x1E}, 27)));
    // Length and family disagree in this entry and the next, and the resulting label names the
    // second byte, as in "Network 1E". For odd-protocol, whose first byte is no known length or
    // family, the label names the first byte.
    add_phone(phone("odd-v4-family", "Network", bytes_with_prefix({0x10, 0x1E}, 16)));
    add_phone(phone("odd-v6-family", "Network", bytes_with_prefix({0x1C, 0x02}, 28)));
    add_phone(phone("odd-protocol", "Network", bytes_with_prefix({0x07}, 16)));
    add_phone(phone("no-address", "Network"));
    add_phone(phone("bt", "Bluetooth"));

    auto devices = list_devices();
    ASSERT_TRUE(devices) << devices.error().debug_string();
    const std::vector<UsbmuxdDevice> expected{
        {wirrow::UsbConnection{}, "usb", 1},
        {wirrow::NetworkConnection{asio::ip::make_address("192.168.2.7")}, "v4", 3},
        {wirrow::NetworkConnection{asio::ip::make_address("fe80::42")}, "v6", 4},
        {wirrow::NetworkConnection{asio::ip::make_address("10.0.0.9")}, "linux-v4", 5},
        {wirrow::NetworkConnection{asio::ip::make_address("::")}, "linux-v6", 6},
        {wirrow::UnknownConnection{"Network 1E"}, "odd-v4-family", 9},
        {wirrow::UnknownConnection{"Network 02"}, "odd-v6-family", 10},
        {wirrow::UnknownConnection{"Network 07"}, "odd-protocol", 11},
        {wirrow::UnknownConnection{"Bluetooth"}, "bt", 13},
    };
    // Order counts too: the list must follow the order in which the phones were added.
    EXPECT_EQ(*devices, expected);
}

struct ListFaultCase {
    const char* name;
    sim::Fault fault;
    ErrorKind kind;
};

class UsbmuxdListFault : public Usbmuxd, public testing::WithParamInterface<ListFaultCase> {};

// A healthy phone is attached, so an empty list cannot hide the outcome. The fault is set on the
// daemon because a listing is not addressed to one phone.
TEST_P(UsbmuxdListFault, FailsTheListing) {
    add_phone(phone("usb", "USB"));
    simulator_.set_daemon_fault(GetParam().fault);
    auto devices = list_devices();
    ASSERT_FALSE(devices);
    EXPECT_EQ(devices.error().kind(), GetParam().kind) << devices.error().debug_string();
}

sim::Fault reply(sim::FaultPoint point, plist::Value value) {
    sim::Fault fault = sim::Fault::of(point, sim::FaultKind::Reply);
    fault.reply = std::move(value);
    return fault;
}

// The bytes include the packet header, so a case can give a size field that does not fit the
// reply.
sim::Fault raw_bytes(sim::FaultPoint point, std::vector<std::uint8_t> bytes) {
    sim::Fault fault = sim::Fault::of(point, sim::FaultKind::RawBytes);
    fault.bytes = std::move(bytes);
    return fault;
}

using sim::FaultKind;
using sim::FaultPoint;

// Malformed entries are not skipped like unusable addresses: a missing serial number, or a
// DeviceID of 1 << 32, one above the largest 32-bit value, fails the whole listing with Plist. A
// size out of bounds is refused as UnexpectedResponse, and a stream that ends early is Socket.
INSTANTIATE_TEST_SUITE_P(
    Faults, UsbmuxdListFault,
    testing::Values(
        ListFaultCase{"NoDeviceList", reply(FaultPoint::ListDevices, plist::Dictionary{{"Devices", plist::Array{}}}),
                      ErrorKind::Plist},
        ListFaultCase{"EntryWithoutSerial",
                      reply(FaultPoint::ListDevices,
                            plist::Dictionary{{"DeviceList", plist::Array{plist::Dictionary{
                                                                 {"DeviceID", 1},
                                                                 {"Properties", plist::Dictionary{{"ConnectionType", "USB"}}}}}}}),
                      ErrorKind::Plist},
        ListFaultCase{"DeviceIdTooLarge",
                      reply(FaultPoint::ListDevices,
                            plist::Dictionary{{"DeviceList", plist::Array{plist::Dictionary{
                                                                 {"DeviceID", std::int64_t{1} << 32},
                                                                 {"Properties", plist::Dictionary{{"ConnectionType", "USB"},
                                                                                                  {"SerialNumber", "x"}}}}}}}),
                      ErrorKind::Plist},
        ListFaultCase{"ReplyIsAnArray", reply(FaultPoint::ListDevices, plist::Array{}), ErrorKind::Plist},
        ListFaultCase{"Garbage", sim::Fault::of(FaultPoint::ListDevices, FaultKind::Garbage), ErrorKind::Plist},
        ListFaultCase{"CutOff", sim::Fault::of(FaultPoint::ListDevices, FaultKind::CutOff), ErrorKind::Socket},
        ListFaultCase{"Closed", sim::Fault::of(FaultPoint::ListDevices, FaultKind::Close), ErrorKind::Socket},
        ListFaultCase{"HugeSize", sim::Fault::of(FaultPoint::ListDevices, FaultKind::HugeLength),
                      ErrorKind::UnexpectedResponse},
        ListFaultCase{"SizeBelowHeader",
                      raw_bytes(FaultPoint::ListDevices, {8, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}),
                      ErrorKind::UnexpectedResponse}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Usbmuxd, ConnectSwapsPortBytesAndTagsEveryPacketWithZero) {
    const auto device = add_phone();
    ASSERT_TRUE(connect(device, 62078));
    (void)connect(device, 1);  // refused by the phone; only the request matters
    ASSERT_TRUE(pairing_file(device, sim::PhoneSpec{}.udid));

    const auto requests = simulator_.daemon_requests();
    // One request per helper call: two connects and one pair record fetch. The exact count also
    // keeps the loop below from passing on an empty list.
    ASSERT_EQ(requests.size(), 3u);
    std::vector<plist::Integer> ports;
    for (const auto& request : requests) {
        EXPECT_EQ(request.tag, 0u);
        EXPECT_EQ(request.version, 1u);
        EXPECT_EQ(request.message, 8u);
        const auto& body = *request.body.get_if<plist::Dictionary>();
        // The pair record request carries no port, so just the Connect bodies are read further.
        if (*body.find("MessageType") == plist::Value("Connect")) {
            EXPECT_EQ(*body.find("DeviceID"), plist::Value(plist::Integer{device}));
            ports.push_back(*body.find("PortNumber")->get_if<plist::Integer>());
        }
    }
    // PortNumber carries the port with its two bytes swapped: 62078 is 0xF27E and becomes 0x7EF2,
    // or 32498, while 1 becomes 0x0100, or 256.
    EXPECT_EQ(ports, (std::vector<plist::Integer>{32498, 256}));
}

struct ConnectCase {
    const char* name;
    sim::Fault fault;
    std::optional<UsbmuxdConnectError> refusal;  // else UnexpectedResponse with `message`
    const char* message;
};

class UsbmuxdConnectResult : public Usbmuxd, public testing::WithParamInterface<ConnectCase> {};

// The text is compared for every row, while the expected kind follows from whether the row has a
// refusal.
TEST_P(UsbmuxdConnectResult, MapsTheNumber) {
    const auto device = add_phone();
    simulator_.set_fault(device, GetParam().fault);
    auto connection = connect(device, 62078);
    ASSERT_FALSE(connection);
    const auto& error = connection.error();
    EXPECT_EQ(error.message(), GetParam().message);
    if (GetParam().refusal) {
        EXPECT_EQ(error.kind(), ErrorKind::UsbmuxdConnect);
        // std::get throws if the payload holds another type, which GoogleTest by default reports
        // as a failure of this test.
        EXPECT_EQ(std::get<UsbmuxdConnectError>(error.payload()), *GetParam().refusal);
    } else {
        EXPECT_EQ(error.kind(), ErrorKind::UnexpectedResponse);
    }
}

// The numbers 1, 2, 3 and 6 have errors of their own, while 5 and -1 have none and share one
// message. A Number sent as the string "0" is treated as missing rather than converted.
INSTANTIATE_TEST_SUITE_P(
    Numbers, UsbmuxdConnectResult,
    testing::Values(
        ConnectCase{"BadCommand", sim::Fault::usbmuxd_result(FaultPoint::Connect, 1), UsbmuxdConnectError::BadCommand,
                    "bad command"},
        ConnectCase{"BadDevice", sim::Fault::usbmuxd_result(FaultPoint::Connect, 2), UsbmuxdConnectError::BadDevice,
                    "bad device"},
        ConnectCase{"Refused", sim::Fault::usbmuxd_result(FaultPoint::Connect, 3),
                    UsbmuxdConnectError::ConnectionRefused, "device refused connection"},
        ConnectCase{"BadVersion", sim::Fault::usbmuxd_result(FaultPoint::Connect, 6), UsbmuxdConnectError::BadVersion,
                    "usb bad version"},
        ConnectCase{"Five", sim::Fault::usbmuxd_result(FaultPoint::Connect, 5), std::nullopt,
                    "unexpected response from device: unknown usbmuxd connect error code"},
        ConnectCase{"Negative", sim::Fault::usbmuxd_result(FaultPoint::Connect, -1), std::nullopt,
                    "unexpected response from device: unknown usbmuxd connect error code"},
        ConnectCase{"NoNumber", reply(FaultPoint::Connect, plist::Dictionary{{"MessageType", "Result"}}), std::nullopt,
                    "unexpected response from device: missing Number field in usbmuxd connect response"},
        ConnectCase{"NumberAsString",
                    reply(FaultPoint::Connect, plist::Dictionary{{"MessageType", "Result"}, {"Number", "0"}}),
                    std::nullopt, "unexpected response from device: missing Number field in usbmuxd connect response"}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the fetched record with the simulator's own by host_id, so a record that parses but
// belongs to another host would fail.
TEST_F(Usbmuxd, PairRecordOfTrustedPhone) {
    const auto device = add_phone();
    auto file = pairing_file(device, sim::PhoneSpec{}.udid);
    ASSERT_TRUE(file) << file.error().debug_string();
    EXPECT_EQ(file->host_id, simulator_.pairing_record(device)->host_id);
}

// The daemon does answer here, but without a record for the untrusted phone, so the error names
// the missing field and is not a Socket error.
TEST_F(Usbmuxd, PairRecordMissing) {
    sim::PhoneSpec spec;
    spec.trusted = false;
    const auto device = add_phone(spec);
    auto file = pairing_file(device, spec.udid);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), "unexpected response from device: missing PairRecordData in pair record response");
}

// Both halves fail before a daemon is reached, and both must come back as a Result of kind Socket
// rather than as an exception.
TEST_F(Usbmuxd, NoDaemonIsASocketError) {
    const wirrow::UsbmuxdProvider nowhere(wirrow::UsbmuxdAddr::UnixSocket{(folder_ / "absent").string()}, 0, "x", 1,
                                          "label");
    auto connection = run([](wirrow::UsbmuxdProvider provider) -> asio::awaitable<Result<void>> {
        auto connection = co_await provider.connect(62078);
        if (!connection) co_return connection.error();
        co_return Result<void>{};  // dropped here, before run()'s io_context ends
    }(nowhere));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind(), ErrorKind::Socket);

    // A path of 200 characters is longer than a Unix socket address can hold, which is 108 bytes
    // on Linux, so this fails on the path itself.
    const wirrow::UsbmuxdAddr too_long(wirrow::UsbmuxdAddr::UnixSocket{std::string(200, 'x')});
    auto opened = run([](wirrow::UsbmuxdAddr addr) -> asio::awaitable<Result<wirrow::UsbmuxdConnection>> {
        co_return co_await addr.connect(0);
    }(too_long));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), ErrorKind::Socket);
}

}  // namespace
