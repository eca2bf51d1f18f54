// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_fixture.hpp"
#include "gridlark/plist_json.hpp"
#include "simulator/several_phones.hpp"
#include "wirrow/utils/truncate_dates.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

// The identifier follows from the name, so "Mail" is com.example.Mail on both phones and counts as
// the same app when a layout goes from one to the other.
plist::Value app_named(const std::string& name) {
    return plist::Dictionary{{"bundleIdentifier", "com.example." + name}, {"displayName", name}};
}

// Two phones with some apps in common: Ada's holds Mail, Notes, Chess; Bo's holds Mail, Notes, Tides.
class SeveralPhones : public DeviceApiTest {
protected:
    // Ada's phone is plugged in first, which makes it the one used when a request names no phone.
    // In each layout the first inner list is the dock and the later ones are pages, so Bo's dock
    // holds Tides and Mail.
    void SetUp() override {
        DeviceApiTest::SetUp();
        ada = plug(phone("AAAA0001", "Ada's iPhone", plist::Array{plist::Array{app_named("Mail")}, plist::Array{app_named("Notes"), app_named("Chess")}}));
        bo = plug(phone("BBBB0002", "Bo's iPhone", plist::Array{plist::Array{app_named("Tides"), app_named("Mail")}, plist::Array{app_named("Notes")}}));
    }

    // The installed apps are taken from the layout itself. They have to agree, because the
    // simulated phone drops apps it does not have from a layout written to it.
    static sim::PhoneSpec phone(std::string udid, std::string name, plist::Value icon_state) {
        Phone phone = Phone().udid(std::move(udid)).name(std::move(name)).icon_state(std::move(icon_state));
        phone.spec.installed_apps = sim::apps_of(phone.spec.icon_state);
        return phone;
    }

    // Reads the state straight from the simulator, so it can check the server's answers
    // independently and causes no backup. Dates are cut to whole seconds before the conversion, so
    // that fractions of a second play no part in comparisons.
    json phone_layout(std::uint32_t id) const {
        plist::Value state = simulator.icon_state(id);
        wirrow::truncate_dates_to_seconds(state);
        return plist_to_json(state);
    }

    // The ids that plug() returns, used to ask the simulator about a phone. Requests to the server
    // name a phone by its udid instead.
    std::uint32_t ada = 0;
    std::uint32_t bo = 0;
};

TEST_F(SeveralPhones, ListsEveryPhoneOnUsbWithItsNameAndTrust) {
    // An untrusted phone is still listed, marked as such, whereas the one on the network must not
    // appear at all.
    plug(Phone().udid("CCCC0003").name("Spare").untrusted());
    plug(Phone().udid("DDDD0004").on_network());
    const HttpReply reply = server->get("/api/devices");
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.json(), json::parse(R"([
        {"backupFolder":"Ada's iPhone","connection":"USB","name":"Ada's iPhone","trusted":true,"udid":"AAAA0001"},
        {"backupFolder":"Bo's iPhone","connection":"USB","name":"Bo's iPhone","trusted":true,"udid":"BBBB0002"},
        {"backupFolder":"Spare","connection":"USB","name":"Spare","trusted":false,"udid":"CCCC0003"}])"));
}

TEST_F(SeveralPhones, TheChosenPhoneIsTheOneEveryDeviceEndpointActsOn) {
    const json status = server->get("/api/device?udid=BBBB0002").json();
    EXPECT_EQ(status["identifier"], "BBBB0002");
    EXPECT_EQ(status["name"], "Bo's iPhone");
    // The count covers all attached phones, also when one of them is chosen.
    EXPECT_EQ(status["deviceCount"], 2);

    const HttpReply bos = server->get("/api/layout?udid=BBBB0002");
    ASSERT_EQ(bos.status, 200u) << bos.body;
    EXPECT_EQ(bos.json()["raw"], phone_layout(bo));
    // Reading a layout through the server leaves two backups in that phone's folder. A multiset is
    // compared, so a second backup with the same tag would show.
    EXPECT_EQ(backup_tags(backups() / "Bo's iPhone"), (std::multiset<std::string>{"original", "read"}));

    // Without a choice the first phone is used, as with one phone; its state is its own.
    ASSERT_EQ(server->get("/api/device").json()["identifier"], "AAAA0001");
    const HttpReply adas = server->get("/api/layout");
    ASSERT_EQ(adas.status, 200u);
    EXPECT_EQ(adas.json()["raw"], phone_layout(ada));

    json edited = bos.json()["raw"];
    // Bo's dock goes from Tides, Mail to Mail, Tides. The same apps stay on the phone, so nothing
    // is dropped and the result can be compared as a whole.
    std::swap(edited[0][0], edited[0][1]);
    // The base is the version that came with the layout being edited, and baseUdid names the phone
    // it was read from, here the same one it is sent to.
    const HttpReply applied = server->post("/api/layout/apply?udid=BBBB0002",
                                           json{{"raw", edited}, {"base", bos.json()["version"]}, {"baseUdid", "BBBB0002"}}.dump());
    ASSERT_EQ(applied.status, 200u) << applied.body;
    ASSERT_TRUE(received_icon_state(bo));
    EXPECT_EQ(phone_layout(bo), edited);
    // Ada's phone must not have been written to, although it is the default one.
    EXPECT_FALSE(simulator.activity(ada).last_icon_state);
    // Applying adds "pre-push" and "replaced" to the two backups from reading, while Ada's folder
    // still holds just the two from her own read.
    EXPECT_EQ(backup_tags(backups() / "Bo's iPhone"), (std::multiset<std::string>{"original", "read", "pre-push", "replaced"}));
    EXPECT_EQ(backup_tags(backups() / "Ada's iPhone"), (std::multiset<std::string>{"original", "read"}));
}

TEST_F(SeveralPhones, AnUnknownPhoneGets404WithTheAttachedOnesAndNothingIsWritten) {
    // Taken from the simulator and not from the server, since a read through the server would
    // create the backup folder whose absence is checked at the end.
    const json raw = phone_layout(ada);
    // The list is built before the loop starts, so all three requests have been answered by the
    // first check. The layout sent to apply is Ada's real one, which leaves the unknown udid as
    // the reason for refusal.
    for (const auto& reply : {server->get("/api/layout?udid=ZZZZ"), server->get("/api/device?udid=ZZZZ"),
                              server->post("/api/layout/apply?udid=ZZZZ", json{{"raw", raw}}.dump())}) {
        EXPECT_EQ(reply.status, 404u);
        const json body = reply.json();
        EXPECT_EQ(body["code"], "device_not_found");
        ASSERT_EQ(body["devices"].size(), 2u);
        EXPECT_EQ(body["devices"][1]["udid"], "BBBB0002");
    }
    EXPECT_FALSE(simulator.activity(ada).last_icon_state);
    EXPECT_FALSE(std::filesystem::exists(backups()));
}

TEST_F(SeveralPhones, ALayoutOfOnePhoneReachesAnotherOnlyFitted) {
    const json adas = server->get("/api/layout?udid=AAAA0001").json();
    // Bo's layout is not read through the server in this test, so his folder gets no "original" or
    // "read" backup.
    const json bos_before = phone_layout(bo);

    // Unfitted, it is refused before anything is written.
    const HttpReply unfitted = server->post("/api/layout/apply?udid=BBBB0002",
                                            json{{"raw", adas["raw"]}, {"base", adas["version"]}, {"baseUdid", "AAAA0001"}}.dump());
    EXPECT_EQ(unfitted.status, 409u);
    EXPECT_EQ(unfitted.json()["code"], "other_phone");
    EXPECT_FALSE(simulator.activity(bo).last_icon_state);

    // Ada's layout is Mail in the dock, then Notes and Chess. Bo has no Chess, so it is left out,
    // and his Tides is missing, so it is added on a page of its own at the end:
    // [[Mail],[Notes],[Tides]].
    const HttpReply fit = server->post("/api/layout/fit?udid=BBBB0002", json{{"raw", adas["raw"]}}.dump());
    ASSERT_EQ(fit.status, 200u) << fit.body;
    const json fitted = fit.json();
    EXPECT_EQ(fitted["leftOut"], json::array({"Chess"}));
    EXPECT_EQ(fitted["added"], json::array({"Tides"}));
    EXPECT_EQ(fitted["dock"], fitted["raw"][0]);
    EXPECT_EQ(phone_layout(bo), bos_before);  // fitting writes nothing

    // The fitted layout goes with the version from the fit answer and Bo's own udid, which is what
    // lets it pass where the first attempt was refused.
    const HttpReply applied = server->post("/api/layout/apply?udid=BBBB0002",
                                           json{{"raw", fitted["raw"]}, {"base", fitted["version"]}, {"baseUdid", "BBBB0002"}}.dump());
    ASSERT_EQ(applied.status, 200u) << applied.body;
    ASSERT_TRUE(received_icon_state(bo));
    EXPECT_EQ(phone_layout(bo), fitted["raw"]);
    EXPECT_EQ(phone_layout(bo), json::parse(R"([[{"bundleIdentifier":"com.example.Mail","displayName":"Mail"}],
        [{"bundleIdentifier":"com.example.Notes","displayName":"Notes"}],
        [{"bundleIdentifier":"com.example.Tides","displayName":"Tides"}]])"));
    // What Bo's phone held is kept as the backup "replaced".
    for (const auto& name : file_names(backups() / "Bo's iPhone"))
        if (name.starts_with("replaced-")) {
            // If no such file existed this loop would check nothing; the comparison of tags after
            // it makes sure that there is exactly one.
            EXPECT_EQ(json::parse(test::read_file(backups() / "Bo's iPhone" / name)), bos_before);
        }
    EXPECT_EQ(backup_tags(backups() / "Bo's iPhone"), (std::multiset<std::string>{"pre-push", "replaced"}));
}

TEST_F(SeveralPhones, ALayoutThatFitsToNothingIsRefused) {
    // Chess is on Ada's phone only, so fitting leaves no app of the layout. That is an error and
    // not a layout made up just of added apps.
    const json raw = json::parse(R"([[{"bundleIdentifier":"com.example.Chess","displayName":"Chess"}]])");
    const HttpReply fit = server->post("/api/layout/fit?udid=BBBB0002", json{{"raw", raw}}.dump());
    EXPECT_EQ(fit.status, 400u);
    EXPECT_EQ(fit.json()["code"], "layout_fit");
    EXPECT_EQ(fit.json()["detail"], "This layout cannot go on this iPhone: none of its apps is on this iPhone");
    // A layout whose single entry is a number has no app to fit either and gets the same code.
    EXPECT_EQ(server->post("/api/layout/fit?udid=BBBB0002", R"({"raw":[[],[3]]})").json()["code"], "layout_fit");
}

TEST_F(SeveralPhones, ASimulatedPhoneKeepsOnlyItsOwnAppsOfAWrittenLayout) {
    ASSERT_EQ(server->get("/api/layout?udid=BBBB0002").status, 200u);
    const json adas = phone_layout(ada);
    // Without base and baseUdid the layout of the other phone is accepted, so here it is the
    // simulated phone that sorts out the apps.
    const HttpReply applied = server->post("/api/layout/apply?udid=BBBB0002", json{{"raw", adas}}.dump());
    ASSERT_EQ(applied.status, 200u);
    ASSERT_TRUE(received_icon_state(bo));
    // Chess is dropped because Bo's phone does not have it, and Tides is not put back, unlike in a
    // fitted layout.
    EXPECT_EQ(phone_layout(bo), json::parse(R"([[{"bundleIdentifier":"com.example.Mail","displayName":"Mail"}],
        [{"bundleIdentifier":"com.example.Notes","displayName":"Notes"}]])"));
}

}  // namespace
}  // namespace gridlark
