/*
 * Drives simulated phones from the client side through the daemon's socket, and checks both the
 * answers and what the simulator recorded. A test adds a phone, takes its device id and connects
 * to its lockdown port. For a service it must then start a session, switch that connection to TLS,
 * ask for the service's port and open a second connection to it. Faults set on a device id change
 * chosen steps of this path, and the activity record shows the phone's side of it.
 */
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "fixture.hpp"
#include "plist/plist.hpp"
#include "test_client.hpp"

namespace sim::test {
namespace {

const plist::Dictionary& dict(const plist::Value& v) { return *v.get_if<plist::Dictionary>(); }

// Throws when the key is absent, so a wrong answer fails the test with the key's name. The result
// refers into the given value: using it within the same expression as a temporary reply is fine,
// keeping the reference longer is not.
const plist::Value& at(const plist::Value& v, std::string_view key) {
    const plist::Value* found = dict(v).find(key);
    if (found == nullptr) throw std::runtime_error("missing " + std::string(key));
    return *found;
}

plist::Dictionary get_value(const char* key) { return {{"Label", "test"}, {"Request", "GetValue"}, {"Key", key}}; }

plist::Dictionary start_session(const PairingRecord& record) {
    return {
        {"Label", "test"}, {"Request", "StartSession"}, {"HostID", record.host_id}, {"SystemBUID", record.system_buid}};
}

class PhoneTest : public SimulatorTest {
protected:
    // A client connected through the daemon to the phone's lockdownd.
    std::unique_ptr<TestClient> lockdown(std::uint32_t id) {
        auto client = std::make_unique<TestClient>(socket());
        // Zero is the daemon's result number for success. From then on the same socket carries the
        // phone's own framing.
        EXPECT_EQ(client->connect(id, lockdown_port), 0);
        return client;
    }

    // The whole chain up to a SpringBoard services connection.
    std::unique_ptr<TestClient> springboard(std::uint32_t id) {
        // The order is fixed: the StartSession reply still comes in plain form, TLS follows on the
        // same connection, and only then is StartService accepted. The control connection closes
        // on return, and the caller keeps just the service connection.
        auto control = lockdown(id);
        EXPECT_EQ(at(control->request(start_session(shared_record())), "EnableSessionSSL"), plist::Value(true));
        EXPECT_TRUE(control->start_tls(shared_record()));
        const plist::Value started = control->request(
            plist::Dictionary{{"Request", "StartService"}, {"Service", "com.apple.springboardservices"}});
        // The port in the reply is in normal order; connect swaps its bytes for the daemon.
        const auto port = static_cast<std::uint16_t>(*at(started, "Port").get_if<plist::Integer>());
        auto service = std::make_unique<TestClient>(socket());
        EXPECT_EQ(service->connect(id, port), 0);
        // Follows the phone's answer, so this helper also serves phones whose service runs without
        // TLS.
        if (at(started, "EnableServiceSSL") == plist::Value(true)) {
            EXPECT_TRUE(service->start_tls(shared_record()));
        }
        return service;
    }
};

TEST_F(PhoneTest, ServesTheHomeScreenThroughLockdownSessionAndSpringBoard) {
    const std::uint32_t id = simulator_.add_phone(trusted_phone()).value();
    auto control = lockdown(id);

    // The body is taken as raw bytes, because parsing would hide which property list format the
    // phone chose.
    const Bytes name_body = [&] {
        control->send_message(get_value("DeviceName"));
        return control->read_message_body();
    }();
    EXPECT_EQ(std::string(name_body.begin(), name_body.begin() + 6), "bplist");  // like a real phone
    EXPECT_EQ(at(parse(name_body), "Value"), plist::Value("Simulated iPhone"));

    EXPECT_EQ(at(control->request(start_session(shared_record())), "EnableSessionSSL"), plist::Value(true));
    const auto phone_certificate = control->start_tls(shared_record());
    ASSERT_TRUE(phone_certificate);
    // TLS hands over the certificate in DER and the record keeps it as PEM, so the record's copy
    // is converted before comparing.
    EXPECT_EQ(*phone_certificate, certificate_der(shared_record().device_certificate_pem));
    EXPECT_EQ(at(control->request(get_value("UniqueDeviceID")), "Value"), plist::Value(trusted_phone().udid));

    const plist::Value started =
        control->request(plist::Dictionary{{"Request", "StartService"}, {"Service", "com.apple.springboardservices"}});
    EXPECT_EQ(at(started, "EnableServiceSSL"), plist::Value(true));
    const auto port = static_cast<std::uint16_t>(*at(started, "Port").get_if<plist::Integer>());
    TestClient service(socket());
    ASSERT_EQ(service.connect(id, port), 0);
    ASSERT_TRUE(service.start_tls(shared_record()));

    EXPECT_EQ(service.request(plist::Dictionary{{"command", "getIconState"}, {"formatVersion", "2"}}),
              small_layout().icon_state);
    // An empty first list and a bare string where an item would be a dictionary: the phone has to
    // store and return the state unchanged, not rebuild it from known items.
    const plist::Value edited = plist::Array{plist::Array{}, plist::Array{plist::Value("text entry")}};
    // Sent without reading a reply, since setIconState has none. If the phone did answer, the next
    // request would read that answer in place of the icon state.
    service.send_message(plist::Dictionary{{"command", "setIconState"}, {"iconState", edited}});
    EXPECT_EQ(service.request(plist::Dictionary{{"command", "getIconState"}, {"formatVersion", "2"}}), edited);
    EXPECT_EQ(at(service.request(plist::Dictionary{{"command", "getIconPNGData"}, {"bundleId", "com.apple.MobileSMS"}}),
                 "pngData"),
              plist::Value(small_layout().icons.at("com.apple.MobileSMS")));
    // An unknown app is answered with an empty dictionary, not with an error.
    EXPECT_EQ(
        dict(service.request(plist::Dictionary{{"command", "getIconPNGData"}, {"bundleId", "no.such.app"}})).size(),
        0u);

    const PhoneActivity activity = simulator_.activity(id);
    EXPECT_EQ(activity.lockdown_connections, 1u);
    EXPECT_EQ(activity.service_connections, 1u);
    EXPECT_EQ(activity.sessions, 1u);
    EXPECT_EQ(activity.last_icon_state, edited);
    // The record keeps the order across both connections. The lockdown port appears as 62078, so
    // the simulator has undone the byte swap of the Connect request.
    EXPECT_EQ(activity.commands,
              (std::vector<std::string>{
                  "Connect 62078", "GetValue DeviceName", "StartSession", "GetValue UniqueDeviceID",
                  "StartService com.apple.springboardservices", "Connect " + std::to_string(port), "getIconState",
                  "setIconState", "getIconState", "getIconPNGData com.apple.MobileSMS", "getIconPNGData no.such.app"}));
    // The simulator's own view of the state must agree with the activity record. The connection
    // tried next gets result 3, because the port was already used.
    EXPECT_EQ(simulator_.icon_state(id), edited);
    // A started service accepts one connection.
    EXPECT_EQ(TestClient(socket()).connect(id, port), 3);
}

TEST_F(PhoneTest, RefusesHostsItDoesNotKnow) {
    PhoneSpec untrusted;
    untrusted.trusted = false;
    const std::uint32_t trusted_id = simulator_.add_phone(trusted_phone()).value();
    const std::uint32_t untrusted_id = simulator_.add_phone(untrusted).value();

    // Only the host id differs from the valid record, so the refusal can come from nothing else.
    PairingRecord stranger = shared_record();
    stranger.host_id = "00000000-0000-4000-8000-000000000000";
    EXPECT_EQ(at(lockdown(trusted_id)->request(start_session(stranger)), "Error"), plist::Value("InvalidHostID"));
    EXPECT_EQ(at(lockdown(untrusted_id)->request(start_session(shared_record())), "Error"),
              plist::Value("InvalidHostID"));

    // The host kept a record that the phone no longer honours.
    PhoneSpec revoked;
    revoked.udid = "REVOKED-UDID";
    revoked.trusted = false;
    // Leaves a record on the host's side although the phone does not trust it. The host therefore
    // has something to present, and learns of the refusal only from the phone's reply.
    revoked.host_keeps_record = true;
    const std::uint32_t revoked_id = simulator_.add_phone(revoked).value();
    const std::optional<PairingRecord> stale = simulator_.pairing_record(revoked_id);
    ASSERT_TRUE(stale);
    EXPECT_EQ(at(lockdown(revoked_id)->request(start_session(*stale)), "Error"), plist::Value("InvalidHostID"));
    // Even a trusted phone starts no service on a connection that has had no StartSession.
    EXPECT_EQ(
        at(lockdown(trusted_id)
               ->request(plist::Dictionary{{"Request", "StartService"}, {"Service", "com.apple.springboardservices"}}),
           "Error"),
        plist::Value("SessionInactive"));

    // A client without the host certificate gets no session.
    auto control = lockdown(trusted_id);
    // The reply's content does not matter here, but it has to be read off the socket before the
    // TLS handshake begins.
    control->request(start_session(shared_record()));
    // Both outcomes are accepted. Under TLS 1.3 the client can finish its handshake before the
    // phone rejects the missing certificate, and then the failure appears as an exception on the
    // next read.
    if (control->start_tls(shared_record(), /*present_host_certificate=*/false)) {
        EXPECT_ANY_THROW(control->request(get_value("DeviceName")));
    }
    // StartSession was answered on the last connection, yet no session is counted, since the
    // handshake never succeeded on the phone's side.
    EXPECT_EQ(simulator_.activity(trusted_id).sessions, 0u);
}

TEST_F(PhoneTest, WrongCertificateFaultPresentsAnotherCertificateFromTheSameRoot) {
    const std::uint32_t id = simulator_.add_phone(trusted_phone()).value();
    simulator_.set_fault(id, Fault::of(FaultPoint::LockdownHandshake, FaultKind::WrongCertificate));
    auto control = lockdown(id);
    control->request(start_session(shared_record()));
    // The handshake succeeds despite the wrong certificate because start_tls verifies nothing and
    // leaves the comparison to its caller.
    const auto presented = control->start_tls(shared_record());
    ASSERT_TRUE(presented);
    EXPECT_NE(*presented, certificate_der(shared_record().device_certificate_pem));

    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a separate one.
    const unsigned char* p = presented->data();
    X509* impostor = d2i_X509(nullptr, &p, static_cast<long>(presented->size()));
    // A length of -1 makes OpenSSL measure the text up to its terminating zero.
    BIO* bio = BIO_new_mem_buf(shared_record().root_certificate_pem.data(), -1);
    X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // This key is borrowed from the root certificate: it must not be freed, and it is valid only
    // until the root is.
    EVP_PKEY* root_key = X509_get0_pubkey(root);
    // Only 1 means a good signature; a mismatch gives 0 and an error may give a negative number.
    // The impostor is thus signed by the same root, and only comparing the certificate itself can
    // expose it.
    EXPECT_EQ(X509_verify(impostor, root_key), 1);
    X509_free(root);
    BIO_free(bio);
    X509_free(impostor);
}

TEST_F(PhoneTest, AnswersInXmlWhenTold) {
    PhoneSpec spec = trusted_phone();
    spec.answer_format = AnswerFormat::Xml;
    // The name is any property list value, so a phone can be made to answer with a number where a
    // client expects text.
    spec.device_name = plist::Value(42);
    const std::uint32_t id = simulator_.add_phone(spec).value();
    auto control = lockdown(id);
    control->send_message(get_value("DeviceName"));
    const Bytes body = control->read_message_body();
    EXPECT_EQ(std::string(body.begin(), body.begin() + 5), "<?xml");
    EXPECT_EQ(at(parse(body), "Value"), plist::Value(42));
}

TEST_F(PhoneTest, PlainSpringBoardWhenTheServiceHasNoTls) {
    PhoneSpec spec = trusted_phone();
    spec.springboard_tls = false;
    const std::uint32_t id = simulator_.add_phone(spec).value();
    auto service = springboard(id);
    EXPECT_EQ(service->request(plist::Dictionary{{"command", "getIconState"}}), small_layout().icon_state);
}

// What the client sees of one scripted fault on a GetValue "DeviceName" request.
struct FaultCase {
    const char* name;
    Fault fault;
    // Called when the DeviceName request has been sent and nothing of its answer has been read.
    std::function<void(TestClient&)> check;
};

TEST_F(PhoneTest, ScriptedFaultsShapeTheAnswer) {
    const auto reply = [] {
        Fault f = Fault::error(FaultPoint::GetValue, "GetProhibited");
        f.key = "DeviceName";
        return f;
    };
    const auto of = [](FaultKind kind) {
        Fault f = Fault::of(FaultPoint::GetValue, kind);
        f.key = "DeviceName";
        return f;
    };
    Fault raw = of(FaultKind::RawBytes);
    // Read as a length prefix, these bytes announce 256 bytes of body, and none follow. The check
    // therefore reads to the end instead of asking for a message.
    raw.bytes = {0, 0, 1, 0};

    const FaultCase cases[] = {
        {"error reply", reply(),
         [](TestClient& c) { EXPECT_EQ(at(parse(c.read_message_body()), "Error"), plist::Value("GetProhibited")); }},
        {"cut off", of(FaultKind::CutOff),
         [](TestClient& c) {
             const Bytes got = c.read_to_end();
             ASSERT_GE(got.size(), 4u);
             // Joins the two low bytes of the big-endian prefix: 1 and 44 give 256 + 44 = 300.
             // Fewer than 4 + 300 bytes received then means that the body was cut short.
             const std::size_t announced = std::size_t{got[2]} << 8 | got[3];
             EXPECT_LT(got.size(), 4 + announced);
         }},
        {"garbage", of(FaultKind::Garbage), [](TestClient& c) { EXPECT_FALSE(plist::read(c.read_message_body())); }},
        {"huge length", of(FaultKind::HugeLength),
         [](TestClient& c) {
             // read_message_body would throw on this length, as it is above its limit, so the raw
             // bytes are collected. The phone must close after a few of them, or this read would
             // not return.
             const Bytes got = c.read_to_end();
             EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
             EXPECT_LT(got.size(), 64u);
         }},
        {"raw bytes", raw,
         [](TestClient& c) {
             EXPECT_EQ(c.read_to_end(), (Bytes{0, 0, 1, 0}));
         }},
        {"close", of(FaultKind::Close), [](TestClient& c) { EXPECT_TRUE(c.read_to_end().empty()); }},
    };
    const std::uint32_t id = simulator_.add_phone(trusted_phone()).value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simulator_.set_fault(id, c.fault);
        // Each case needs a new connection, since several of the faults end the one they strike.
        auto client = lockdown(id);
        // The fault is narrowed to its key: other keys answer normally.
        EXPECT_EQ(at(client->request(get_value("ProductVersion")), "Value"), plist::Value("17.5.1"));
        client->send_message(get_value("DeviceName"));
        c.check(*client);
    }
}

TEST_F(PhoneTest, AOnceFaultStrikesOnlyOnce) {
    const std::uint32_t id = simulator_.add_phone(trusted_phone()).value();
    Fault fault = Fault::error(FaultPoint::QueryType, "SessionInactive");
    fault.once = true;
    simulator_.set_fault(id, fault);
    auto client = lockdown(id);
    const plist::Dictionary query{{"Label", "test"}, {"Request", "QueryType"}};
    // The same query goes out twice on one connection: the first use consumes the fault and the
    // second gets the normal answer.
    EXPECT_EQ(at(client->request(query), "Error"), plist::Value("SessionInactive"));
    EXPECT_EQ(at(client->request(query), "Type"), plist::Value("com.apple.mobile.lockdown"));
}

TEST_F(PhoneTest, AStalledRequestGetsNoAnswerUntilThePhoneIsUnplugged) {
    const std::uint32_t id = simulator_.add_phone(trusted_phone()).value();
    simulator_.set_fault(id, Fault::of(FaultPoint::QueryType, FaultKind::Stall));
    auto client = lockdown(id);
    // The wait below looks for two recorded commands, the Connect and this QueryType. Unplugging
    // earlier could close the connection before the phone had taken the request, and the stall
    // would go untested.
    client->send_message(plist::Dictionary{{"Request", "QueryType"}});
    while (simulator_.activity(id).commands.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    simulator_.remove_phone(id);
    // Unplugging is what ends this read; its being empty shows that the stalled request was never
    // answered.
    EXPECT_TRUE(client->read_to_end().empty());
}

TEST_F(PhoneTest, UnpluggingClosesThePhonesConnections) {
    const std::uint32_t id = simulator_.add_phone(trusted_phone()).value();
    auto client = lockdown(id);
    EXPECT_EQ(at(client->request(get_value("DeviceName")), "Value"), plist::Value("Simulated iPhone"));
    simulator_.remove_phone(id);
    EXPECT_TRUE(client->read_to_end().empty());
    // An absent device gives 2, whereas a port that refuses on a present phone gives 3.
    EXPECT_EQ(TestClient(socket()).connect(id, lockdown_port), 2);
}

}  // namespace
}  // namespace sim::test
