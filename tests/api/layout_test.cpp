/*
 * Tests the layout endpoints end to end: a simulated phone is plugged in, requests go to a running
 * server, and each outcome is judged from the HTTP reply together with side effects such as the
 * backup files on disk, the app's `current_layout` and what the simulator received. The read tests
 * come first, then applies, then version strings and applies that carry a base version. Loops that
 * plug in a phone per case remove it at the end of the round, so one case cannot see the phone of
 * another. Backups are cleared wherever a test counts files, because reads write backups too and
 * would add to the tally.
 */
#include <algorithm>
#include <future>

#include "bytes_of.hpp"
#include "device_fixture.hpp"
#include "gridlark/api/layout_version.hpp"
#include "plist/plist.hpp"
#include "gridlark/plist_json.hpp"
#include "wirrow/utils/truncate_dates.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;
using namespace std::chrono;

// Folder under `backups()` that holds this phone's files; the tests look there for every expected
// backup.
const std::string phone_folder = "Simulated iPhone";

// One id fills both fields, so the expected JSON texts repeat the same letter for the identifier
// and the name.
plist::Value app_entry(const char* id) { return plist::Dictionary{{"bundleIdentifier", id}, {"displayName", id}}; }

using LayoutRead = DeviceApiTest;

// The first element of the icon state becomes the dock, the rest become pages, and `raw` keeps the
// whole list. `[[], ["x"], []]` therefore gives an empty dock and the two pages `["x"]` and `[]`:
// an empty page is kept, not dropped. An empty list still answers a dock and pages, both empty.
TEST_F(LayoutRead, SplitsTheIconStateIntoDockAndPages) {
    struct Case {
        const char* name;
        plist::Value icon_state;
        std::string body;
    };
    const Case cases[] = {
        {"empty", plist::Array{}, R"({"dock":[],"pages":[],"raw":[]})"},
        {"dock only", plist::Array{plist::Array{app_entry("a")}},
         R"({"dock":[{"bundleIdentifier":"a","displayName":"a"}],"pages":[],"raw":[[{"bundleIdentifier":"a","displayName":"a"}]]})"},
        {"dock and two pages", plist::Array{plist::Array{}, plist::Array{"x"}, plist::Array{}},
         R"({"dock":[],"pages":[["x"],[]],"raw":[[],["x"],[]]})"},
        {"keys sorted", plist::Array{plist::Array{plist::Dictionary{{"z", 1}, {"a", 2}}}},
         R"({"dock":[{"a":2,"z":1}],"pages":[],"raw":[[{"a":2,"z":1}]]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = plug_trusted(Phone().icon_state(c.icon_state));
        const HttpReply reply = server->get("/api/layout");
        EXPECT_EQ(reply.status, 200u);
        json body = reply.json();
        EXPECT_TRUE(body["version"].is_string());
        // The version differs with every layout, so it is checked for its type only and then
        // removed. What remains can be compared as text, because `dump` writes object keys in
        // sorted order; the expected bodies are spelled in that order.
        body.erase("version");
        EXPECT_EQ(body.dump(), c.body);
        EXPECT_EQ(sync_read(app->current_layout), json::parse(c.body)["raw"]);
        simulator.remove_phone(id);
    }
}

// The first read leaves two files, the second adds only a `read` one. Deleting the first `read`
// file in between makes this visible: the tags end up as one `original` and one `read` again,
// where a second `original` would show as an extra entry in the multiset.
TEST_F(LayoutRead, FirstReadKeepsAnOriginalLaterReadsDoNot) {
    plug_trusted();
    ASSERT_EQ(server->get("/api/layout").status, 200u);
    EXPECT_EQ(backup_tags(backups() / phone_folder), (std::multiset<std::string>{"original", "read"}));
    // `original` sorts before `read`, so the first name is the original and the one after it,
    // removed below, is the read backup.
    const std::string original = *file_names(backups() / phone_folder).begin();
    EXPECT_EQ(test::read_file(backups() / phone_folder / original), sync_read(app->current_layout)->dump(2));

    std::filesystem::remove(backups() / phone_folder / *std::next(file_names(backups() / phone_folder).begin()));
    ASSERT_EQ(server->get("/api/layout").status, 200u);
    EXPECT_EQ(backup_tags(backups() / phone_folder), (std::multiset<std::string>{"original", "read"}));
}

// The presence of the parameter decides, not its value: `=0` and an empty value count as set. Such
// a read writes neither an `original` nor a `read` backup, even though the folder was just emptied
// and no original exists.
TEST_F(LayoutRead, PostpushWithAnyValueWritesAnAppliedBackupOnly) {
    plug_trusted();
    for (const char* target : {"/api/layout?postpush", "/api/layout?postpush=0", "/api/layout?postpush="}) {
        SCOPED_TRACE(target);
        std::filesystem::remove_all(backups());
        ASSERT_EQ(server->get(target).status, 200u);
        EXPECT_EQ(backup_tags(backups() / phone_folder), std::multiset<std::string>{"applied"});
    }
}

// The backups are written before the shape of the icon state is checked, so an answer the server
// cannot use is still kept on disk. The layout in memory stays unset, since only a usable list may
// become the current one.
TEST_F(LayoutRead, DictionaryIconStateIsRefusedAfterItsBackups) {
    plug_trusted(Phone().icon_state(plist::Dictionary{{"not", "a list"}}));
    const HttpReply reply = server->get("/api/layout");
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.body, R"({"code":"layout_read","detail":"Unexpected icon_state format"})");
    EXPECT_EQ(backup_tags(backups() / phone_folder), (std::multiset<std::string>{"original", "read"}));
    EXPECT_FALSE(sync_read(app->current_layout));
}

// A phone that is plugged in but not trusted is visible to `/api/device`, yet for the layout it
// counts as no phone at all.
TEST_F(LayoutRead, WithoutTrustedPhoneAnswersNoDevice) {
    plug(Phone().untrusted());
    EXPECT_EQ(server->get("/api/device").json()["trusted"], false);
    const HttpReply reply = server->get("/api/layout");
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body, R"({"code":"no_device","detail":"No device connected"})");
}

// The fault stays set for both requests. If the server still held the phone, the second read would
// fail with `device_comm` again; `no_device` shows that the first failure dropped it.
TEST_F(LayoutRead, FailedConnectionForgetsTheTrustedPhone) {
    const auto id = plug_trusted();
    simulator.set_fault(id, sim::Fault::error(sim::FaultPoint::StartService, "InvalidService"));
    const HttpReply first = server->get("/api/layout");
    EXPECT_EQ(first.status, 500u);
    EXPECT_EQ(first.json()["code"], "device_comm");
    EXPECT_TRUE(first.json()["detail"].get<std::string>().starts_with("Failed to connect to SpringBoard: "));
    EXPECT_EQ(server->get("/api/layout").json()["code"], "no_device");
}

using LayoutApply = DeviceApiTest;

TEST_F(LayoutApply, SendsTheLayoutAfterItsBackup) {
    const auto id = plug_trusted();
    const json raw = server->get("/api/layout").json()["raw"];
    // Drops the files of the read above, so the tags checked below come from the apply alone.
    std::filesystem::remove_all(backups());

    // The extra field `other` has to be ignored, not refused.
    const HttpReply reply = server->post("/api/layout/apply", json{{"raw", raw}, {"other", 1}}.dump());
    EXPECT_EQ(reply.status, 200u);
    // The answer names the version of what was sent: the base of the next apply when the page
    // cannot read the layout back.
    EXPECT_EQ(reply.json(), (json{{"ok", true}, {"version", layout_version(raw)}}));
    EXPECT_EQ(backup_tags(backups() / phone_folder), (std::multiset<std::string>{"pre-push", "replaced"}));
    const auto sent = received_icon_state(id);
    ASSERT_TRUE(sent);
    EXPECT_EQ(plist_to_json(*sent), raw);
    EXPECT_EQ(sync_read(app->current_layout), raw);
    // The version from the reply is computed here from `raw` and accepted as the base of a further
    // apply, with no read in between.
    EXPECT_EQ(server->post("/api/layout/apply", json{{"raw", raw}, {"base", layout_version(raw)}}.dump()).status, 200u);
}

// The `pre-push` file is written before the phone is contacted, so the layout the user wanted to
// send survives a failed connection. It is the only file: a `replaced` backup needs the phone's
// own layout, which could not be read.
TEST_F(LayoutApply, BackupIsOnDiskEvenWhenThePhoneCannotBeReached) {
    const auto id = plug_trusted();
    simulator.set_fault(id, sim::Fault::error(sim::FaultPoint::StartService, "InvalidService"));
    const HttpReply reply = server->post("/api/layout/apply", R"({"raw": [[], ["x"]]})");
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.json()["code"], "device_comm");
    const auto names = file_names(backups() / phone_folder);
    ASSERT_EQ(names.size(), 1u);
    // Backups are indented by two spaces, so the text is compared exactly and not just by its
    // parsed value.
    EXPECT_EQ(test::read_file(backups() / phone_folder / *names.begin()), "[\n  [],\n  [\n    \"x\"\n  ]\n]");
    EXPECT_FALSE(simulator.activity(id).last_icon_state);
    EXPECT_FALSE(sync_read(app->current_layout));

    simulator.clear_faults(id);  // the apply leaves the trusted phone in place
    EXPECT_EQ(server->post("/api/layout/apply", R"({"raw": []})").status, 200u);
}

// A `raw` that is present but null is a valid request, unlike a missing one. The phone receives an
// empty string in its place, while the backup keeps the JSON text `null`.
TEST_F(LayoutApply, NullLayoutSendsTheEmptyString) {
    const auto id = plug_trusted();
    EXPECT_EQ(server->post("/api/layout/apply", R"({"raw": null})").status, 200u);
    EXPECT_EQ(received_icon_state(id), plist::Value{std::string{}});
    const auto names = file_names(backups() / phone_folder);
    ASSERT_EQ(backup_tags(backups() / phone_folder), (std::multiset<std::string>{"pre-push", "replaced"}));
    EXPECT_EQ(test::read_file(backups() / phone_folder / *names.begin()), "null");  // pre-push sorts first
}

// A refused body must leave no trace: no backup folder and nothing sent to the phone. The loop
// never clears the backups, so a file written by one case would also fail the cases after it.
TEST_F(LayoutApply, RefusedBodies) {
    struct Case {
        bool trusted_phone;
        std::string body;
        std::string content_type;
        unsigned status;
        std::string answer;  // empty: the plain-text rejection
    };
    // The phone is checked before the fields, so `{}` without a phone answers `no_device` and not
    // the missing `raw`. The nesting limit covers the whole body, even an unrelated field such as
    // `other`. Paths in the answers start inside `raw`: `/1/0/displayName` is the first entry of
    // the second list. 1e400 does not fit a double and already fails in the parser, hence the
    // plain rejection; 18446744073709551616 is 2^64, one above the largest unsigned 64-bit
    // integer, so it parses but cannot be sent exactly.
    const Case cases[] = {
        {false, R"({})", "application/json", 400, R"({"code":"no_device","detail":"No device connected"})"},
        {false, R"({"raw": []})", "application/json", 400, R"({"code":"no_device","detail":"No device connected"})"},
        {true, R"({})", "application/json", 400, R"({"code":"layout_push","detail":"Missing 'raw' field"})"},
        {true, R"([1])", "application/json", 400, R"({"code":"layout_push","detail":"Missing 'raw' field"})"},
        {true, R"({"raw": [)", "application/json", 400, ""},
        {true, R"({"raw": []})", "text/plain", 415, ""},
        {true, json{{"raw", json::parse(std::string(600, '[') + std::string(600, ']'))}}.dump(), "application/json", 400,
         R"({"code":"layout_push","detail":"Layout nested too deeply"})"},
        // The probe's body: 30,000 levels in 60 KB, once enough to take gigabytes.
        {true, R"({"raw":)" + std::string(30000, '[') + std::string(30000, ']') + "}", "application/json", 400,
         R"({"code":"layout_push","detail":"Layout nested too deeply"})"},
        {true, R"({"raw": [[]], "other":)" + std::string(600, '[') + std::string(600, ']') + "}", "application/json", 400,
         R"({"code":"layout_push","detail":"Layout nested too deeply"})"},
        {true, R"({"raw": [[], [{"n": 1e400}]]})", "application/json", 400, ""},
        {true, R"({"raw": [[], [{"displayName": "Ma\u0000il"}]]})", "application/json", 400,
         R"({"code":"layout_push","detail":"Text at /1/0/displayName contains U+0000, which the phone cannot receive"})"},
        {true, R"({"raw": [[], [{"displayName": "a\u0001b"}]]})", "application/json", 400,
         R"({"code":"layout_push","detail":"Text at /1/0/displayName contains U+0001, which the phone cannot receive"})"},
        {true, R"({"raw": [[], [{"list\u0000": []}]]})", "application/json", 400,
         R"({"code":"layout_push","detail":"A key at /1/0 contains U+0000, which the phone cannot receive"})"},
        {true, R"({"raw": [[], [{"n": 18446744073709551616}]]})", "application/json", 400,
         R"({"code":"layout_push","detail":"Number at /1/0/n cannot be sent to the phone exactly"})"},
    };
    for (const auto& c : cases) {
        // One body is over 60,000 characters long; its start is enough to identify the case.
        SCOPED_TRACE(c.body.substr(0, 20));
        // Stays empty for the cases without a phone, which then have no activity to check and
        // nothing to remove.
        std::optional<std::uint32_t> id;
        if (c.trusted_phone) id = plug_trusted();
        const HttpReply reply = server->post("/api/layout/apply", c.body, c.content_type);
        EXPECT_EQ(reply.status, c.status);
        if (!c.answer.empty()) {
            EXPECT_EQ(reply.body, c.answer);
        }
        EXPECT_FALSE(std::filesystem::exists(backups()));
        if (id) {
            EXPECT_FALSE(simulator.activity(*id).last_icon_state);
            simulator.remove_phone(*id);
        }
    }
}

// The numbers of a property list, at the edges of what JSON and the integers can hold, come back
// from the page exactly as the phone sent them.
TEST_F(LayoutApply, NumbersSurviveTheRoundTrip) {
    // The integers run from the signed minimum to the unsigned maximum, which no single 64-bit
    // type covers. Among the reals, 2.0 must not turn into an integer, 1e20 lies above the
    // unsigned range, and 5e-324 and 1.7976931348623157e308 are the smallest and largest positive
    // doubles.
    const plist::Value icon_state = plist::Array{plist::Array{plist::Dictionary{
        {"integers", plist::Array{plist::Integer{INT64_MIN}, -1, 0, plist::Integer{INT64_MAX},
                                  plist::Integer{UINT64_MAX}}},
        {"reals", plist::Array{2.0, 0.1, -0.0, 1e20, 1e300, 5e-324, 1.7976931348623157e308, -2.5e-10}}}}};
    const auto id = plug_trusted(Phone().icon_state(icon_state));

    const HttpReply read = server->get("/api/layout");
    ASSERT_EQ(read.status, 200u);
    // Parsing and dumping once more puts the numbers through the extra conversion that a client
    // adds between reading and applying.
    const std::string raw_text = json::parse(read.body)["raw"].dump();
    const HttpReply applied = server->post("/api/layout/apply", R"({"raw":)" + raw_text + "}");
    ASSERT_EQ(applied.status, 200u) << applied.body;
    EXPECT_EQ(received_icon_state(id), icon_state);
}

TEST_F(LayoutApply, IconDatesSurviveTheRoundTrip) {
    // A plist date counts seconds from the start of 2001. Here that is 8521 days and 37,230
    // seconds, or 736,251,630.
    const plist::Date modified{duration<double>(sys_days{2024y / 5 / 1} + 10h + 20min + 30s - sys_days{2001y / 1 / 1}).count()};
    // `note` holds the same text as the date will have in JSON. It has to come back as a string
    // while `iconModDate` comes back as a date, so the text alone must not decide the type.
    const plist::Value icon_state = plist::Array{plist::Array{plist::Dictionary{
        {"bundleIdentifier", "a"}, {"iconModDate", modified}, {"note", "2024-05-01T10:20:30Z"}}}};
    const auto id = plug_trusted(Phone().icon_state(icon_state));

    const json raw = server->get("/api/layout").json()["raw"];
    EXPECT_EQ(raw[0][0]["iconModDate"], "2024-05-01T10:20:30Z");
    ASSERT_EQ(server->post("/api/layout/apply", json{{"raw", raw}}.dump()).status, 200u);
    EXPECT_EQ(received_icon_state(id), icon_state);
}

// Both dates lie outside the years 1677 to 2262 that a signed 64-bit count of nanoseconds from
// 1970 can hold, so a conversion through such a count would overflow. 1600 is divisible by 400,
// which makes 29 February a real day in it.
TEST_F(LayoutApply, DatesFarFromTodaySurviveTheRoundTrip) {
    // The phone's "distant future" and a date before 1678.
    const std::string_view xml =
        "<plist version=\"1.0\"><array><array><dict><key>bundleIdentifier</key><string>a</string>"
        "<key>expires_at</key><date>4001-01-01T00:00:00Z</date>"
        "<key>iconModDate</key><date>1600-02-29T12:00:00.5Z</date></dict></array></array></plist>";
    const auto icon_state = plist::read_xml(test::bytes_of(xml));
    ASSERT_TRUE(icon_state) << icon_state.error().message;
    const auto id = plug_trusted(Phone().icon_state(*icon_state));

    const HttpReply reply = server->get("/api/layout");
    ASSERT_EQ(reply.status, 200u) << reply.body;
    const json raw = reply.json()["raw"];
    EXPECT_EQ(raw[0][0]["expires_at"], "4001-01-01T00:00:00Z");
    EXPECT_EQ(raw[0][0]["iconModDate"], "1600-02-29T12:00:00Z");
    ASSERT_EQ(server->post("/api/layout/apply", json{{"raw", raw}}.dump()).status, 200u);
    // The JSON text carries whole seconds, so the half second of the older date is lost on the way
    // out. The phone is expected to receive the original with its dates cut to seconds: 12:00:00.5
    // becomes 12:00:00.
    plist::Value whole_seconds = *icon_state;
    wirrow::truncate_dates_to_seconds(whole_seconds);
    EXPECT_EQ(received_icon_state(id), whole_seconds);
}

using LayoutVersions = DeviceApiTest;

// The version is 64 lowercase hex digits, and the ETag is the same text in double quotes. It
// depends on the layout and not on the kind of read: a `postpush` read answers the same version,
// and a changed icon state a different one.
TEST_F(LayoutVersions, ReadAnswersTheVersionOfItsLayoutAlsoAsETag) {
    const auto id = plug_trusted();
    const HttpReply first = server->get("/api/layout");
    ASSERT_EQ(first.status, 200u);
    const std::string version = first.json()["version"];
    EXPECT_EQ(version.size(), 64u);
    EXPECT_EQ(version.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(first.etag, "\"" + version + "\"");
    EXPECT_EQ(server->get("/api/layout?postpush=1").json()["version"], version);

    simulator.set_icon_state(id, plist::Array{plist::Array{app_entry("a")}});
    EXPECT_NE(server->get("/api/layout").json()["version"], version);
}

// An apply that names the version it was edited from, against a phone that may have changed.
class LayoutApplyWithBase : public DeviceApiTest {
protected:
    // Reads the layout the way the page does before editing; the backups of the read are dropped.
    json read_layout() {
        const HttpReply reply = server->get("/api/layout");
        EXPECT_EQ(reply.status, 200u) << reply.body;
        std::filesystem::remove_all(backups());
        return reply.json();
    }
    // Returns the first backup with this tag, or JSON null when there is none, so a missing file
    // shows up as a failed comparison in the caller instead of an exception.
    json backup_named(const std::string& tag) {
        for (const auto& name : file_names(backups() / phone_folder))
            if (name.starts_with(tag + "-2")) return json::parse(test::read_file(backups() / phone_folder / name));
        return nullptr;
    }
    // Takes the layout by value, so the caller keeps the unedited one for comparison. The new icon
    // goes to the end of the first page, since `raw[0]` is the dock.
    static json edited(json raw) {
        raw[1].push_back(json{{"bundleIdentifier", "com.example.edit"}, {"displayName", "Edit"}});
        return raw;
    }
};

// Layouts the phone can hold by the time the apply arrives, made from the small demo layout.
json phone_changed(json raw, std::string_view how) {
    // A text that matches none of these changes returns the layout as it was.
    if (how == "app installed") raw[1].push_back(json{{"bundleIdentifier", "com.example.new"}, {"displayName", "New"}});
    if (how == "app deleted") raw[0].erase(0);                  // Phone
    if (how == "icons moved") std::swap(raw[0][1], raw[1][1]);  // Safari and Notes
    if (how == "folder moved") {                                // Utilities into the dock
        // The folder is copied into the dock before it is erased from the page; the other way
        // round, index 4 would already name the icon after it.
        raw[0].push_back(raw[1][4]);
        raw[1].erase(4);
    }
    return raw;
}

// A conflict needs both a base and a changed phone. Without a base the apply overwrites whatever
// the phone holds, and in every case the phone's layout is saved first.
TEST_F(LayoutApplyWithBase, WritesOnlyOverTheLayoutItWasEditedFrom) {
    struct Case {
        const char* phone_change;  // "" when the phone kept its layout
        bool send_base;
        unsigned status;
    };
    const Case cases[] = {
        {"", true, 200},
        {"", false, 200},
        {"app installed", true, 409},
        {"app installed", false, 200},
        {"icons moved", true, 409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phone_change) + (c.send_base ? " with base" : " without base"));
        const auto id = plug_trusted();
        const json layout = read_layout();
        const json on_phone = *c.phone_change ? phone_changed(layout["raw"], c.phone_change) : layout["raw"];
        // Changes the phone behind the server's back, after the page has read it. This does not
        // count as a received layout, so `last_icon_state` stays unset until an apply really
        // writes.
        simulator.set_icon_state(id, json_to_plist_inner(on_phone));

        json body{{"raw", edited(layout["raw"])}};
        if (c.send_base) body["base"] = layout["version"];
        const HttpReply reply = server->post("/api/layout/apply", body.dump());
        EXPECT_EQ(reply.status, c.status) << reply.body;
        // Whatever the phone held is on disk, beside what was about to be sent.
        EXPECT_EQ(backup_tags(backups() / phone_folder), (std::multiset<std::string>{"pre-push", "replaced"}));
        // The backup holds the layout at the time of the apply, not the one read earlier, and it
        // is written even when the apply is then refused.
        EXPECT_EQ(backup_named("replaced"), on_phone);
        if (c.status == 200) {
            EXPECT_EQ(reply.json(), (json{{"ok", true}, {"version", layout_version(body["raw"])}}));
            const auto sent = received_icon_state(id);
            ASSERT_TRUE(sent);
            EXPECT_EQ(plist_to_json(*sent), body["raw"]);
            EXPECT_EQ(sync_read(app->current_layout), body["raw"]);
        } else {
            EXPECT_EQ(reply.json()["code"], "layout_changed");
            EXPECT_EQ(reply.json()["layout"]["raw"], on_phone);
            // The conflict answer carries the phone's layout with the version a fresh read would
            // give, so a client can use it as its next base without reading again.
            EXPECT_EQ(reply.json()["layout"]["version"], server->get("/api/layout").json()["version"]);
            EXPECT_FALSE(simulator.activity(id).last_icon_state);
            EXPECT_EQ(simulator.icon_state(id), json_to_plist_inner(on_phone));
        }
        simulator.remove_phone(id);
        std::filesystem::remove_all(backups());
    }
}

// Nothing changed on the phone, and 64 zeros have the form of a version. The base therefore passes
// the form check and fails only in the comparison, with 409 instead of 400.
TEST_F(LayoutApplyWithBase, ABaseTheServerNeverHandedOutConflicts) {
    const auto id = plug_trusted();
    const json raw = read_layout()["raw"];
    const HttpReply reply = server->post("/api/layout/apply", json{{"raw", raw}, {"base", std::string(64, '0')}}.dump());
    EXPECT_EQ(reply.status, 409u);
    EXPECT_FALSE(simulator.activity(id).last_icon_state);
}

// The phone is read before each write, even without a base to compare, because its layout has to
// be saved. If that read fails, nothing is written and only the `pre-push` file exists. The code
// tells a refused connection (`device_comm`) from a failed read (`layout_read`).
TEST_F(LayoutApplyWithBase, PhoneThatCannotBeReadFirstIsNotWritten) {
    struct Case {
        sim::Fault fault;
        bool send_base;
        unsigned status;
        std::string code;
    };
    const Case cases[] = {
        {sim::Fault::error(sim::FaultPoint::GetIconState, "Busy"), true, 500, "layout_read"},
        {sim::Fault::error(sim::FaultPoint::GetIconState, "Busy"), false, 500, "layout_read"},
        {sim::Fault::of(sim::FaultPoint::GetIconState, sim::FaultKind::Close), true, 500, "layout_read"},
        {sim::Fault::error(sim::FaultPoint::StartService, "InvalidService"), true, 500, "device_comm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + (c.send_base ? " with base" : " without base"));
        const auto id = plug_trusted();
        const json layout = read_layout();
        // Set only after the first read, which must succeed to supply the layout and its version.
        simulator.set_fault(id, c.fault);
        json body{{"raw", edited(layout["raw"])}};
        if (c.send_base) body["base"] = layout["version"];
        const HttpReply reply = server->post("/api/layout/apply", body.dump());
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json()["code"], c.code);
        EXPECT_FALSE(simulator.activity(id).last_icon_state);
        EXPECT_EQ(backup_tags(backups() / phone_folder), std::multiset<std::string>{"pre-push"});
        simulator.remove_phone(id);
        std::filesystem::remove_all(backups());
    }
}

// As with a plain read, the odd answer is saved before it is refused, here as the `replaced`
// backup.
TEST_F(LayoutApplyWithBase, PhoneHoldingNoListIsAFailedRead) {
    const auto id = plug_trusted();
    const json layout = read_layout();
    simulator.set_icon_state(id, plist::Dictionary{{"not", "a list"}});
    const HttpReply reply = server->post("/api/layout/apply", json{{"raw", layout["raw"]}}.dump());
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.body, R"({"code":"layout_read","detail":"Unexpected icon_state format"})");
    EXPECT_EQ(backup_named("replaced"), json::parse(R"({"not": "a list"})"));
    EXPECT_FALSE(simulator.activity(id).last_icon_state);
}

TEST_F(LayoutApplyWithBase, BaseOfAnotherFormIsRefusedBeforeAnything) {
    // A base that is present has to be exactly 64 lowercase hex digits. Null is refused too and
    // does not count as left out. The others miss by type, by one character of length, by upper
    // case, by a letter beyond f, or by the quotes an ETag would bring along.
    const json bases[] = {nullptr, 7, "", "abc", json::array(), std::string(63, 'a'), std::string(65, 'a'),
                          std::string(64, 'A'), std::string(64, 'g'), "\"" + std::string(64, 'a') + "\""};
    const auto id = plug_trusted();
    const json raw = read_layout()["raw"];
    // The phone's command count is compared after the loop: if it has not grown, the refused
    // requests never reached the phone.
    const std::size_t commands_of_the_read = simulator.activity(id).commands.size();
    for (const auto& base : bases) {
        SCOPED_TRACE(base.dump());
        const HttpReply reply = server->post("/api/layout/apply", json{{"raw", raw}, {"base", base}}.dump());
        EXPECT_EQ(reply.status, 400u);
        EXPECT_EQ(reply.body, R"({"code":"layout_push","detail":"Invalid 'base' field"})");
    }
    EXPECT_FALSE(std::filesystem::exists(backups()));
    EXPECT_EQ(simulator.activity(id).commands.size(), commands_of_the_read);
}

TEST_F(LayoutApplyWithBase, ReplacedLayoutIsListedAndRestorable) {
    const auto id = plug_trusted();
    const json layout = read_layout();
    ASSERT_EQ(server->post("/api/layout/apply", json{{"raw", edited(layout["raw"])}, {"base", layout["version"]}}.dump()).status, 200u);
    ASSERT_TRUE(received_icon_state(id));

    // Stays null when the list has no such entry, which the check for an object below then
    // reports.
    json replaced;
    for (const json& entry : server->get("/api/backups").json())
        if (entry["filename"].get<std::string>().starts_with("replaced-")) replaced = entry;
    ASSERT_TRUE(replaced.is_object());
    EXPECT_EQ(replaced["label"], "Before apply");
    // The listed entry is posted back unchanged, so what the list answers must be enough to
    // restore from. The restored layout is the one before the edit.
    const HttpReply restored = server->post("/api/backups/restore", replaced.dump());
    EXPECT_EQ(restored.status, 200u);
    EXPECT_EQ(restored.json()["raw"], layout["raw"]);
}

// Two callers with the same base: one writes, the other finds the phone changed. Never both.
TEST_F(LayoutApplyWithBase, OfTwoAppliesAtOnceWithOneBaseOnlyOneWrites) {
    plug_trusted();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Read anew in each round, because the winner of the previous round changed the phone and
        // its old version would make both applies conflict.
        const json layout = read_layout();
        json first = edited(layout["raw"]);
        json second = layout["raw"];
        second[1].push_back(json{{"bundleIdentifier", "com.example.other"}, {"displayName", "Other"}});
        auto apply = [&](const json& raw) {
            // `std::launch::async` gives each request its own thread; a deferred call would run
            // only inside `get` and the two would never overlap. The body is built before the
            // thread starts, so the thread does not touch `layout`.
            return std::async(std::launch::async, [this, body = json{{"raw", raw}, {"base", layout["version"]}}.dump()] {
                return server->post("/api/layout/apply", body).status;
            });
        };
        auto one = apply(first);
        auto other = apply(second);
        // Either request may win, so the two statuses are compared without order. Both edits
        // differ from the base layout, so the loser finds a changed phone whichever one wrote
        // first.
        EXPECT_EQ(std::multiset<unsigned>({one.get(), other.get()}), (std::multiset<unsigned>{200u, 409u}));
    }
}

// Every apply keeps what the phone held, even two within one second.
TEST_F(LayoutApplyWithBase, BackToBackAppliesKeepEveryReplacedLayout) {
    const auto id = plug_trusted();
    const json layout = read_layout();
    const json first = edited(layout["raw"]);
    json second = first;
    second[1].push_back(json{{"bundleIdentifier", "com.example.other"}, {"displayName", "Other"}});
    ASSERT_EQ(server->post("/api/layout/apply", json{{"raw", first}}.dump()).status, 200u);
    // The second apply must start only when the phone holds the first layout; otherwise its
    // `replaced` backup could contain the starting layout again. Neither apply sends a base, so
    // none can be refused as a conflict.
    ASSERT_TRUE(comes_to_hold(id, first));
    ASSERT_EQ(server->post("/api/layout/apply", json{{"raw", second}}.dump()).status, 200u);
    EXPECT_TRUE(comes_to_hold(id, second));

    std::vector<json> replaced;
    for (const auto& name : file_names(backups() / phone_folder))
        if (name.starts_with("replaced-")) replaced.push_back(json::parse(test::read_file(backups() / phone_folder / name)));
    // Two files show that the second backup did not overwrite the first. Their contents are then
    // searched for in any order: the starting layout, replaced by `first`, and `first`, replaced
    // by `second`.
    EXPECT_EQ(replaced.size(), 2u);
    EXPECT_NE(std::find(replaced.begin(), replaced.end(), layout["raw"]), replaced.end());
    EXPECT_NE(std::find(replaced.begin(), replaced.end(), first), replaced.end());
}

}  // namespace
}  // namespace gridlark
