/*
 * Exercises the lockdown client against a simulated phone, from version parsing and session start
 * to value queries and service start. Tests that need a phone add one, optionally plant a fault
 * for one point of the exchange, then run a coroutine on a new connection. They judge the outcome
 * by the returned Result and, in some cases, by the requests the simulator recorded. A fault has
 * to be planted before the connection is made, or the client may already have passed the point it
 * targets.
 */
#include <gtest/gtest.h>

#include "run_coroutine.hpp"
#include "support/simulator_fixture.hpp"
#include "wirrow/services/lockdown.hpp"

namespace {

namespace asio = boost::asio;
using sim::Fault;
using sim::FaultKind;
using sim::FaultPoint;
using wirrow::ErrorKind;
using wirrow::LockdownClient;
using wirrow::Result;
using gridlark::test::run;

TEST(ProductVersion, LegacyBelowMajorFive) {
    struct Case {
        const char* version;
        bool legacy;
    };
    // Only a leading number that parses and is below five counts as legacy: "4.3" gives 4 and is
    // legacy, "5.0" is not. Text that does not parse, such as "abc", "4a.1" or an empty string,
    // counts as not legacy. A single plus sign is accepted, two are not. "256.1" guards against
    // narrowing, since 256 cut to eight bits would be 0 and look legacy.
    for (const Case c : {Case{"17.5.1", false}, Case{"4.3", true}, Case{"4", true}, Case{"17", false},
                         Case{"+4.1", true}, Case{"0.9", true}, Case{"5.0", false}, Case{"abc", false},
                         Case{"", false}, Case{".4", false}, Case{"256.1", false}, Case{"-4.1", false},
                         Case{"4a.1", false}, Case{"++4", false}})
        EXPECT_EQ(wirrow::is_legacy_product_version(c.version), c.legacy) << c.version;
}

// Runs `body` with a lockdown client on a fresh connection and the phone's pairing record.
template <class T, class Body>
Result<T> with_lockdown(wirrow::UsbmuxdProvider provider, Body body) {
    // Provider and body are parameters of the coroutine, so they live in its frame together with
    // the client and the pairing file. Body receives the last two by reference and may use them
    // until its awaitable finishes, but must not keep them longer.
    return run([](wirrow::UsbmuxdProvider provider, Body body) -> asio::awaitable<Result<T>> {
        auto client = co_await LockdownClient::connect(provider);
        // A failed connection or a missing pairing record is returned as the result's error, and
        // body is then not run. A test that expects an error should therefore look at its kind or
        // message as well.
        if (!client) co_return client.error();
        auto pairing_file = co_await provider.get_pairing_file();
        if (!pairing_file) co_return pairing_file.error();
        co_return co_await body(*client, *pairing_file);
    }(std::move(provider), std::move(body)));
}

class Lockdown : public wirrow_test::SimulatorTest {
protected:
    // Starts a session and drops the client again, for tests that care only about whether the
    // start succeeds. The lambda is no coroutine itself; it hands back the client's awaitable,
    // which with_lockdown awaits.
    Result<void> start_session(std::uint32_t device) {
        return with_lockdown<void>(provider(device), [](LockdownClient& client, const wirrow::PairingFile& file) {
            return client.start_session(file);
        });
    }
};

TEST_F(Lockdown, SessionStartsInTlsAndRequestsCarryTheLabel) {
    const auto device = add_phone();
    auto name = with_lockdown<plist::Value>(
        provider(device), [](LockdownClient& client, const wirrow::PairingFile& file) -> asio::awaitable<Result<plist::Value>> {
            // Starting the session comes first, so the service and value requests after it travel
            // over the connection it has set up.
            if (auto session = co_await client.start_session(file); !session) co_return session.error();
            auto service = co_await client.start_service("com.apple.springboardservices");
            if (!service) co_return service.error();
            co_return co_await client.get_value("DeviceName", std::nullopt);
        });
    ASSERT_TRUE(name) << name.error().debug_string();
    EXPECT_EQ(*name, plist::Value("Simulated iPhone"));

    const auto activity = simulator_.activity(device);
    EXPECT_EQ(activity.sessions, 1u);
    // The four are a GetValue for ProductVersion, StartSession, StartService and the GetValue for
    // DeviceName. The test does not ask for the first one itself; it goes out ahead of
    // StartSession. The indexes below depend on this order.
    ASSERT_EQ(activity.requests.size(), 4u);
    const auto& get_version = *activity.requests[0].get_if<plist::Dictionary>();
    EXPECT_EQ(get_version, (plist::Dictionary{{"Label", "wirrow-tests"}, {"Request", "GetValue"}, {"Key", "ProductVersion"}}));
    const auto& start_session = *activity.requests[1].get_if<plist::Dictionary>();
    // The entry count catches a field added or lost by accident, and Label has to be the first
    // entry. Both identifiers must equal those in the phone's own pairing record.
    ASSERT_EQ(start_session.entries().size(), 4u);
    EXPECT_EQ(start_session.entries()[0].first, "Label");
    EXPECT_EQ(*start_session.find("HostID"), plist::Value(simulator_.pairing_record(device)->host_id));
    EXPECT_EQ(*start_session.find("SystemBUID"), plist::Value(simulator_.pairing_record(device)->system_buid));
    // The comparison covers the whole dictionary, and unlike the GetValue request above, the
    // expected one has no Label entry.
    EXPECT_EQ(*activity.requests[2].get_if<plist::Dictionary>(),
              (plist::Dictionary{{"Request", "StartService"}, {"Service", "com.apple.springboardservices"}}));
}

TEST_F(Lockdown, FailingProductVersionDoesNotStopTheSession) {
    const auto device = add_phone();
    Fault fault = Fault::error(FaultPoint::GetValue, "GetProhibited");
    // The key limits the fault to ProductVersion. Without it the DeviceName query further down,
    // which goes through the same fault point, could fail too and hide what is being tested.
    fault.key = "ProductVersion";
    simulator_.set_fault(device, fault);
    auto name = with_lockdown<plist::Value>(
        provider(device), [](LockdownClient& client, const wirrow::PairingFile& file) -> asio::awaitable<Result<plist::Value>> {
            if (auto session = co_await client.start_session(file); !session) co_return session.error();
            co_return co_await client.get_value("DeviceName", std::nullopt);
        });
    ASSERT_TRUE(name) << name.error().debug_string();
    // A successful name query alone would not show that a session was opened, so the simulator's
    // count is checked as well.
    EXPECT_EQ(simulator_.activity(device).sessions, 1u);
}

// One planted fault and the error it must cause. A null message means that only the kind is
// compared.
struct SessionFaultCase {
    const char* name;
    Fault fault;
    ErrorKind kind;
    const char* message;
};

// Lockdown already brings in testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class LockdownSessionFault : public Lockdown, public testing::WithParamInterface<SessionFaultCase> {};

TEST_P(LockdownSessionFault, Fails) {
    const auto device = add_phone();
    simulator_.set_fault(device, GetParam().fault);
    auto session = start_session(device);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().kind(), GetParam().kind) << session.error().debug_string();
    if (GetParam().message) {
        EXPECT_EQ(session.error().message(), GetParam().message);
    }
}

// Builds a fault that makes the simulator answer with the given dictionary at that point, so a
// test can choose the exact reply the client has to interpret.
Fault reply(FaultPoint point, plist::Dictionary value) {
    Fault fault = Fault::of(point, FaultKind::Reply);
    fault.reply = std::move(value);
    return fault;
}

// EnableSessionSSL must be a boolean true. False has a message of its own, while the integer 1 is
// reported just like a missing entry. Error names sent by the device keep their own kinds, but a
// wrong certificate and a cut-off reply both surface as Socket. The function at the end supplies
// test names, which googletest requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Faults, LockdownSessionFault,
    testing::Values(
        SessionFaultCase{"SslFalse", reply(FaultPoint::StartSession, {{"EnableSessionSSL", false}}),
                         ErrorKind::UnexpectedResponse,
                         "unexpected response from device: EnableSessionSSL is false in StartSession response"},
        SessionFaultCase{"SslMissing", reply(FaultPoint::StartSession, {{"SessionID", "x"}}),
                         ErrorKind::UnexpectedResponse,
                         "unexpected response from device: missing EnableSessionSSL in StartSession response"},
        SessionFaultCase{"SslNotABoolean", reply(FaultPoint::StartSession, {{"EnableSessionSSL", 1}}),
                         ErrorKind::UnexpectedResponse,
                         "unexpected response from device: missing EnableSessionSSL in StartSession response"},
        SessionFaultCase{"InvalidHostId", Fault::error(FaultPoint::StartSession, "InvalidHostID"),
                         ErrorKind::InvalidHostId, "device does not have pairing file"},
        SessionFaultCase{"SessionInactive", Fault::error(FaultPoint::StartSession, "SessionInactive"),
                         ErrorKind::SessionInactive, "no SSL session is active"},
        SessionFaultCase{"WrongDeviceCertificate", Fault::of(FaultPoint::LockdownHandshake, FaultKind::WrongCertificate),
                         ErrorKind::Socket, nullptr},
        SessionFaultCase{"CutOffReply", Fault::of(FaultPoint::StartSession, FaultKind::CutOff), ErrorKind::Socket,
                         nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lockdown, AfterAFailedHandshakeTheConnectionIsGone) {
    const auto device = add_phone();
    simulator_.set_fault(device, Fault::of(FaultPoint::LockdownHandshake, FaultKind::WrongCertificate));
    auto after = with_lockdown<plist::Value>(
        provider(device), [](LockdownClient& client, const wirrow::PairingFile& file) -> asio::awaitable<Result<plist::Value>> {
            auto session = co_await client.start_session(file);
            // An unexpected success is turned into an error of another kind, so the kind
            // comparison at the end fails instead of the test passing by chance.
            if (session) co_return wirrow::WirrowError::unexpected_response("handshake should have failed");
            // The client is used again on purpose after the failed handshake. It must report that
            // it has no connection, not send the request over the half-converted stream.
            co_return co_await client.get_value("DeviceName", std::nullopt);
        });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().kind(), ErrorKind::NoEstablishedConnection);
}

TEST_F(Lockdown, GetValueReplies) {
    const auto device = add_phone();
    // Each call replaces the planted fault and opens a new connection, so the two replies below do
    // not affect each other. No session is started, which means the query runs straight after
    // connecting.
    auto get = [&](plist::Dictionary answer) {
        simulator_.set_fault(device, reply(FaultPoint::GetValue, std::move(answer)));
        return with_lockdown<plist::Value>(provider(device), [](LockdownClient& client, const wirrow::PairingFile&) {
            return client.get_value(std::nullopt, "com.apple.disk_usage");
        });
    };
    // A dictionary as the value shows that nested content is handed back whole and not reduced to
    // a simple type.
    const plist::Dictionary nested{{"TotalDiskCapacity", 64}};
    auto value = get({{"Value", nested}});
    ASSERT_TRUE(value) << value.error().debug_string();
    EXPECT_EQ(*value, plist::Value(nested));

    auto missing = get({{"Key", "x"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "unexpected response from device: missing Value in GetValue response");

    // The request left out "Key" and carried "Domain".
    const auto activity = simulator_.activity(device);
    // The last recorded request belongs to the second call. Comparing the whole dictionary proves
    // that an absent key leaves the entry out, where an empty "Key" would make the comparison
    // fail.
    const auto& request = *activity.requests.back().get_if<plist::Dictionary>();
    EXPECT_EQ(request, (plist::Dictionary{{"Label", "wirrow-tests"}, {"Request", "GetValue"}, {"Domain", "com.apple.disk_usage"}}));
}

// Started holds the expected port and flag, or is empty when the reply must be refused. In that
// case message is the part of the text after the common prefix.
struct ServiceCase {
    const char* name;
    plist::Dictionary answer;
    std::optional<wirrow::StartedService> started;
    const char* message;
};

class LockdownStartService : public Lockdown, public testing::WithParamInterface<ServiceCase> {};

TEST_P(LockdownStartService, ReadsPortAndTlsFlag) {
    const auto device = add_phone();
    simulator_.set_fault(device, reply(FaultPoint::StartService, GetParam().answer));
    auto started = with_lockdown<wirrow::StartedService>(
        provider(device),
        [](LockdownClient& client, const wirrow::PairingFile&) { return client.start_service("com.example.service"); });
    // Stops on a mismatch, so both branches below can rely on the row having the field they read.
    ASSERT_EQ(started.has_value(), GetParam().started.has_value());
    if (started) {
        EXPECT_EQ(started->port, GetParam().started->port);
        EXPECT_EQ(started->enable_service_ssl, GetParam().started->enable_service_ssl);
    } else {
        EXPECT_EQ(started.error().message(), std::string("unexpected response from device: ") + GetParam().message);
    }
}

// The TLS flag is lenient: absent or not a boolean, as with "yes", reads as false. The port is
// strict. The string "49152" counts as missing, and -1 is refused as not unsigned. The last row is
// 65616, which would become port 80 if it were cut to 16 bits, so it has to be refused as out of
// range.
INSTANTIATE_TEST_SUITE_P(
    Replies, LockdownStartService,
    testing::Values(
        ServiceCase{"PortOnly", {{"Port", 49152}}, wirrow::StartedService{49152, false}, nullptr},
        ServiceCase{"WithTls", {{"Port", 49153}, {"EnableServiceSSL", true}}, wirrow::StartedService{49153, true}, nullptr},
        ServiceCase{"TlsFlagNotBoolean", {{"Port", 1}, {"EnableServiceSSL", "yes"}}, wirrow::StartedService{1, false},
                    nullptr},
        ServiceCase{"PortAsString", {{"Port", "49152"}}, std::nullopt, "missing Port in StartService response"},
        ServiceCase{"NoPort", {{"Service", "x"}}, std::nullopt, "missing Port in StartService response"},
        ServiceCase{"NegativePort", {{"Port", -1}}, std::nullopt, "Port is not an unsigned integer in StartService response"},
        ServiceCase{"PortAbove16Bits", {{"Port", 65536 + 80}}, std::nullopt, "Port is out of range in StartService response"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
