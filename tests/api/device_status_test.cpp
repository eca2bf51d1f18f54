/*
 * Checks what the status endpoint /api/device answers as simulated phones come and go, and what an
 * answer leaves in the shared AppState. One test builds its own server on a socket path where no
 * daemon listens; the others use the fixture, plug a phone into the simulator, ask the server, and
 * then look at the body, the simulator's record of the phone's activity, or the stored device_id
 * and device_udid. State carries over from one request to the next, so the order of plugging,
 * asking and removing is part of what is tested.
 */
#include "device_fixture.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

TEST(DeviceStatusWithoutDaemon, AnswersNotConnected) {
    test::TempDir dir;
    auto app = std::make_shared<AppState>(dir.path() / "data", dir.path() / "no-daemon.sock", test_deadlines());
    ApiServer server(app);
    const HttpReply reply = server.get("/api/device");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.content_type, "application/json");
    // Bodies are compared as text, so member order and spacing count. With no phone the
    // identifier, name and deviceCount are left out, not sent as null.
    EXPECT_EQ(reply.body, R"({"connected":false,"trusted":false})");
    EXPECT_FALSE(sync_read(app->device_id));
}

using DeviceStatus = DeviceApiTest;

TEST_F(DeviceStatus, Shapes) {
    const sim::PhoneSpec untrusted = Phone().udid("UNTRUSTED-0001").name("Untrusted").untrusted();
    const sim::PhoneSpec nameless = Phone().udid("NAMELESS-0002").name(plist::Integer{7});
    const sim::PhoneSpec network = Phone().udid("NETWORK-0003").on_network();
    const sim::PhoneSpec second = Phone().udid("SECOND-0004");

    struct Case {
        const char* name;
        std::vector<sim::PhoneSpec> phones;
        std::string body;
    };
    // Network phones are neither counted nor chosen: the last row plugs three phones but expects
    // deviceCount 2, and the answer describes SECOND-0004, the USB phone plugged first.
    const Case cases[] = {
        {"no phone", {}, R"({"connected":false,"trusted":false})"},
        {"network phone only", {network}, R"({"connected":false,"trusted":false})"},
        {"untrusted", {untrusted}, R"({"connected":true,"deviceCount":1,"identifier":"UNTRUSTED-0001","name":"Untrusted","trusted":false})"},
        {"trusted", {sim::PhoneSpec{}},
         R"({"connected":true,"deviceCount":1,"identifier":"00008110-0019544A0C38801E","name":"Simulated iPhone","trusted":true})"},
        {"name that is no text", {nameless}, R"({"connected":true,"deviceCount":1,"identifier":"NAMELESS-0002","name":null,"trusted":true})"},
        {"two on USB after one on the network", {network, second, untrusted},
         R"({"connected":true,"deviceCount":2,"identifier":"SECOND-0004","name":"Simulated iPhone","trusted":true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> ids;
        for (const auto& phone : c.phones) ids.push_back(plug(phone));
        EXPECT_EQ(server->get("/api/device").body, c.body);
        // The rows share one simulator and one server, so a phone left behind would raise the next
        // row's deviceCount.
        for (auto id : ids) simulator.remove_phone(id);
    }
}

TEST_F(DeviceStatus, TrustedPhoneIsAnsweredWithoutAskingIt) {
    const auto id = plug();
    EXPECT_EQ(server->get("/api/device").json()["trusted"], true);
    const auto after_first = simulator.activity(id);

    const json second = server->get("/api/device").json();
    EXPECT_EQ(second["trusted"], true);
    EXPECT_EQ(second["name"], "Simulated iPhone");
    // An unchanged connection count shows that the second answer, name included, came from what
    // the server had kept.
    EXPECT_EQ(simulator.activity(id).lockdown_connections, after_first.lockdown_connections);
}

TEST_F(DeviceStatus, ChecksALabelledLockdownConnection) {
    const auto id = plug();
    server->get("/api/device");
    // A copy that must outlive `first`, which points into its front element.
    const auto requests = simulator.activity(id).requests;
    ASSERT_FALSE(requests.empty());
    const auto* first = requests.front().get_if<plist::Dictionary>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->find("Label"), nullptr);
    EXPECT_EQ(*first->find("Label"), plist::Value{"tilebay-check"});
}

TEST_F(DeviceStatus, SwappedPhoneGetsAFullCheck) {
    const auto first = plug();
    EXPECT_EQ(server->get("/api/device").json()["trusted"], true);
    simulator.remove_phone(first);
    const auto second = plug(Phone().udid("SWAPPED-0002").name("Other").untrusted());

    const json status = server->get("/api/device").json();
    EXPECT_EQ(status["identifier"], "SWAPPED-0002");
    EXPECT_EQ(status["name"], "Other");
    EXPECT_EQ(status["trusted"], false);
    EXPECT_GT(simulator.activity(second).lockdown_connections, 0u);
    // The old trusted UDID stays with the new device number until the new phone is trusted.
    EXPECT_EQ(*sync_read(app->device_id), second);
    EXPECT_EQ(*sync_read(app->device_udid), "00008110-0019544A0C38801E");
}

}  // namespace
}  // namespace gridlark
