/*
 * Talks to a running simulator over its socket as a host would and checks the daemon's answers:
 * device list, result numbers, pair records and a planted fault. The tests add phones or faults
 * through `simulator_`, open a TestClient and compare entries of the reply. The fixture starts a
 * new simulator for each test, so device ids, faults and counters don't carry over. The first and
 * last tests also look at the packet header, where the length and the request's tag sit.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "plist/plist.hpp"
#include "test_client.hpp"

namespace sim::test {
namespace {

// Null for a missing key, which lets the tests check that an entry is absent.
const plist::Value* entry(const plist::Dictionary& d, std::string_view key) { return d.find(key); }

class DaemonTest : public SimulatorTest {};

TEST_F(DaemonTest, ListDevicesAnswersEveryAttachedPhoneInXmlWithTheRequestTag) {
    PhoneSpec usb = trusted_phone();
    PhoneSpec network = trusted_phone();
    // Both specs start out with the same UDID, so the second phone needs one of its own.
    network.udid = "00008030-000A1B2C3D4E5F60";
    network.connection_type = "Network";
    network.network_address = ipv4_address(192, 168, 1, 20);
    const std::uint32_t usb_id = simulator_.add_phone(usb).value();
    const std::uint32_t network_id = simulator_.add_phone(network).value();

    TestClient client(socket());
    client.send_packet(
        plist::Dictionary{{"MessageType", "ListDevices"}, {"ClientVersionString", "test"}, {"kLibUSBMuxVersion", 3}},
        7);
    Packet packet = client.read_packet();
    // The length field counts the 16 header bytes as well as the payload.
    EXPECT_EQ(packet.size, 16 + packet.payload.size());
    EXPECT_EQ(packet.version, 1u);
    EXPECT_EQ(packet.message, 8u);
    EXPECT_EQ(packet.tag, 7u);
    ASSERT_GT(packet.payload.size(), 5u);
    // Shows that the reply is an XML property list, not a binary one.
    EXPECT_EQ(std::string(packet.payload.begin(), packet.payload.begin() + 5), "<?xml");

    const plist::Value reply = parse(packet.payload);
    const auto& devices = *entry(*reply.get_if<plist::Dictionary>(), "DeviceList")->get_if<plist::Array>();
    ASSERT_EQ(devices.size(), 2u);
    const auto& first = *devices[0].get_if<plist::Dictionary>();
    const auto& second = *devices[1].get_if<plist::Dictionary>();
    // Ids are handed out in the order of adding, and the list is expected in that order too.
    EXPECT_EQ(*entry(first, "DeviceID"), plist::Value(static_cast<std::int64_t>(usb_id)));
    EXPECT_EQ(*entry(second, "DeviceID"), plist::Value(static_cast<std::int64_t>(network_id)));
    const auto& usb_props = *entry(first, "Properties")->get_if<plist::Dictionary>();
    const auto& net_props = *entry(second, "Properties")->get_if<plist::Dictionary>();
    EXPECT_EQ(*entry(usb_props, "ConnectionType"), plist::Value("USB"));
    EXPECT_EQ(*entry(usb_props, "SerialNumber"), plist::Value(usb.udid));
    // Only a phone on the network has an address to report.
    EXPECT_EQ(entry(usb_props, "NetworkAddress"), nullptr);
    EXPECT_EQ(*entry(net_props, "ConnectionType"), plist::Value("Network"));
    // A 16-byte BSD socket address: length 16, family 2 (IPv4), port 0xF27E = 62078 with the high
    // byte first, the four address bytes and eight bytes of padding.
    EXPECT_EQ(*entry(net_props, "NetworkAddress"),
              plist::Value(plist::Data{0x10, 0x02, 0xF2, 0x7E, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0}));

    simulator_.remove_phone(usb_id);
    // Goes over the connection used above, so this also shows that a client may send more than one
    // ListDevices and that the list is made afresh each time.
    plist::Dictionary after = client.exchange(plist::Dictionary{{"MessageType", "ListDevices"}});
    ASSERT_EQ(entry(after, "DeviceList")->get_if<plist::Array>()->size(), 1u);
}

TEST_F(DaemonTest, AnswersRequestsWithTheResultNumbersOfTheProtocol) {
    const std::uint32_t id = simulator_.add_phone(trusted_phone()).value();
    struct Case {
        const char* name;
        plist::Dictionary request;
        std::int64_t number;
    };
    const auto connect = [](std::int64_t device, std::int64_t port_number) {
        return plist::Dictionary{{"MessageType", "Connect"}, {"DeviceID", device}, {"PortNumber", port_number}};
    };
    // PortNumber carries the port with its two bytes swapped. 62078 is 0xF27E, which swaps to
    // 0x7EF2 = 32498; sending 62078 itself therefore asks for port 32498, where nothing listens,
    // and 256 asks for port 1. Adding 40 to the only phone's id gives one that was not handed out.
    const Case cases[] = {
        {"lockdown port, bytes swapped", connect(id, 32498), 0},
        {"lockdown port, bytes not swapped", connect(id, 62078), 3},
        {"a port no service listens on", connect(id, 256), 3},
        {"unknown device", connect(id + 40, 32498), 2},
        {"Connect without DeviceID", plist::Dictionary{{"MessageType", "Connect"}, {"PortNumber", 32498}}, 1},
        {"pair record of an unknown phone",
         plist::Dictionary{{"MessageType", "ReadPairRecord"}, {"PairRecordID", "unknown"}}, 2},
        {"unknown message type", plist::Dictionary{{"MessageType", "Frobnicate"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own connection, because a successful Connect hands it over to the
        // phone's service and the daemon no longer answers on it.
        TestClient client(socket());
        plist::Dictionary reply = client.exchange(c.request, 3);
        EXPECT_EQ(*entry(reply, "MessageType"), plist::Value("Result"));
        EXPECT_EQ(*entry(reply, "Number"), plist::Value(c.number));
    }
}

TEST_F(DaemonTest, HandsOutThePairRecordOfTrustedPhonesOnly) {
    PhoneSpec untrusted;
    untrusted.udid = "UNTRUSTED-UDID";
    untrusted.trusted = false;
    simulator_.add_phone(trusted_phone()).value();
    const std::uint32_t untrusted_id = simulator_.add_phone(untrusted).value();

    TestClient client(socket());
    plist::Dictionary reply =
        client.exchange(plist::Dictionary{{"MessageType", "ReadPairRecord"}, {"PairRecordID", trusted_phone().udid}});
    const plist::Data* data = entry(reply, "PairRecordData")->get_if<plist::Data>();
    ASSERT_NE(data, nullptr);
    const plist::Value record = parse(*data);
    const auto& fields = *record.get_if<plist::Dictionary>();
    EXPECT_EQ(*entry(fields, "HostID"), plist::Value(shared_record().host_id));
    // The record holds the certificate as PEM bytes in a data entry, so the string is turned into
    // Data to compare equal.
    EXPECT_EQ(*entry(fields, "DeviceCertificate"),
              plist::Value(plist::Data(shared_record().device_certificate_pem.begin(),
                                       shared_record().device_certificate_pem.end())));
    // For these entries only their presence is checked, not their value.
    for (const char* key :
         {"HostPrivateKey", "HostCertificate", "RootPrivateKey", "RootCertificate", "SystemBUID", "WiFiMACAddress"})
        EXPECT_NE(entry(fields, key), nullptr) << key;

    TestClient second(socket());
    plist::Dictionary refused =
        second.exchange(plist::Dictionary{{"MessageType", "ReadPairRecord"}, {"PairRecordID", "UNTRUSTED-UDID"}});
    // An untrusted phone gives the same number as an unknown one in the test above.
    EXPECT_EQ(*entry(refused, "Number"), plist::Value(2));
    // The refused attempt is counted as a read all the same.
    EXPECT_EQ(simulator_.activity(untrusted_id).pair_record_reads, 1u);
}

TEST_F(DaemonTest, DaemonFaultsReplaceTheDeviceList) {
    simulator_.set_daemon_fault(Fault::of(FaultPoint::ListDevices, FaultKind::HugeLength));
    TestClient client(socket());
    client.send_packet(plist::Dictionary{{"MessageType", "ListDevices"}}, 5);
    // The faulted length can't tell where the packet ends, so the raw bytes are read until the
    // stream does.
    const Bytes bytes = client.read_to_end();
    ASSERT_GE(bytes.size(), 16u);
    // The fault spoils the length field only as far as is checked here: the tag, low byte first at
    // offset 12, still matches the request.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes[12], 5);  // the request's tag
}

}  // namespace
}  // namespace sim::test
