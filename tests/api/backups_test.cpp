/*
 * Drives the backup routes over HTTP: listing, restoring and clearing. The tests place files
 * straight into the backups folder, send a request, then check the reply together with what is
 * left on disk or loaded in the application state. A subfolder holds one phone's backups, and
 * files directly in the root belong to no named phone. Clearing depends on which phone is plugged
 * in, so those tests connect the simulated one first.
 */
#include "gridlark/api/backup_store.hpp"
#include "device_fixture.hpp"
#include "gridlark/atomic_file.hpp"

namespace gridlark {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// `put` takes a path relative to the backups folder: "Anna/x.json" belongs to the phone Anna,
// "x.json" to the root.
class Backups : public DeviceApiTest {
protected:
    // A backup file with a chosen modification time.
    void put(const fs::path& relative, const std::string& text, std::int64_t time = 1700000000) {
        const fs::path path = backups() / relative;
        fs::create_directories(path.parent_path());
        test::write_file(path, text);
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{time}}));
    }
    HttpReply restore(const json& body) { return server->post("/api/backups/restore", body.dump()); }
};

TEST_F(Backups, NothingYet) {
    // Before the test has stored anything, the list is an empty array and clearing still succeeds.
    EXPECT_EQ(server->get("/api/backups").body, "[]");
    EXPECT_EQ(server->post("/api/backups/clear", "").body, R"({"ok":true})");
}

TEST_F(Backups, ListsEveryPhoneAndTheRootNewestFirst) {
    // The times are out of order on purpose. "notes.txt" has the latest, 900, so it would head the
    // list if it were not left out, and the empty folder adds nothing: four entries remain.
    put("Anna/read-20240101-000000.json", "[]", 100);
    put("Anna/original-20230101-000000.json", "[[]]", 300);
    put("Ben's/applied-20240101-000000.json", "[]", 200);
    put("Ben's/notes.txt", "x", 900);
    put("loose.json", "[1]", 300);
    fs::create_directories(backups() / "Empty");

    const json list = server->get("/api/backups").json();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["timestamp"], 300);
    EXPECT_EQ(list[1]["timestamp"], 300);
    // Equal times keep the order of collection: folders first, then the root.
    EXPECT_EQ(list[1]["filename"], "loose.json");
    EXPECT_EQ(list[1]["device"], "");
    // The size of 4 is the length of "[[]]".
    EXPECT_EQ(list[0].dump(),
              R"({"device":"Anna","filename":"original-20230101-000000.json","label":"Original layout","size":4,"timestamp":300})");
    EXPECT_EQ(list[2]["label"], "Applied to iPhone");
    EXPECT_EQ(list[2]["device"], "Ben's");
    EXPECT_EQ(list[3]["label"], "Loaded from iPhone");
}

TEST_F(Backups, RestoreFailures) {
    // Each file fails at its own point: "broken" is cut short, "object" is valid JSON but no
    // array, "latin1" holds a byte that is not valid UTF-8, and "deep" nests 600 arrays.
    put("Anna/read-1.json", "[[], [\"x\"]]");
    put("Anna/broken.json", "[1,");
    put("Anna/object.json", "{}");
    put("Anna/latin1.json", "[\"\xe9\"]");
    put("Anna/deep.json", std::string(600, '[') + std::string(600, ']'));
    fs::create_directories(backups() / "Anna" / "folder.json");
    // A real file for the escaping names to aim at.
    test::write_file(dir.path() / "data" / "outside.json", "[]");
    put("Anna/largest.json", "[");
    fs::resize_file(backups() / "Anna" / "largest.json", max_backup_bytes);  // read, then fails to parse
    put("Anna/too-large.json", "[");
    // One byte over the limit changes the answer: the file of exactly `max_backup_bytes` is read
    // and fails as corrupt with 500, this one is refused with 404 as too large.
    fs::resize_file(backups() / "Anna" / "too-large.json", max_backup_bytes + 1);

    struct Case {
        json body;
        unsigned status;
        std::string code;
        std::string detail;  // empty: any
    };
    // The status tells the stage: 400 for a missing or unacceptable name, 404 for a file that
    // cannot be read, 500 for content that is not a layout. The first two share one code, so the
    // status matters. The name with the embedded NUL is given its length, 13, because a plain
    // literal would end at "read-1.json", which exists.
    const Case cases[] = {
        {json::object(), 400, "backup_not_found", "Missing 'filename' field"},
        {json{{"filename", 3}}, 400, "backup_not_found", "Missing 'filename' field"},
        {json::array(), 400, "backup_not_found", "Missing 'filename' field"},
        {json{{"filename", "../outside.json"}}, 400, "backup_not_found", "Invalid filename"},
        {json{{"filename", ".."}, {"device", "Anna"}}, 400, "backup_not_found", "Invalid filename"},
        {json{{"filename", "outside.json"}, {"device", ".."}}, 400, "backup_not_found", "Invalid filename"},
        {json{{"filename", "/etc/passwd"}}, 400, "backup_not_found", "Invalid filename"},
        {json{{"filename", "read-1.json"}, {"device", "/tmp"}}, 400, "backup_not_found", "Invalid filename"},
        {json{{"filename", "..\\outside.json"}}, 400, "backup_not_found", "Invalid filename"},
        {json{{"filename", std::string("read-1.json\0x", 13)}, {"device", "Anna"}}, 400, "backup_not_found", "Invalid filename"},
        {json{{"filename", "read-1.json"}, {"device", "Anna/../Anna"}}, 400, "backup_not_found", "Invalid filename"},
        {json{{"filename", "missing.json"}, {"device", "Anna"}}, 404, "backup_not_found", "No such file or directory"},
        {json{{"filename", "read-1.json"}}, 404, "backup_not_found", "No such file or directory"},
        {json{{"filename", "folder.json"}, {"device", "Anna"}}, 404, "backup_not_found", "Is a directory"},
        {json{{"filename", "latin1.json"}, {"device", "Anna"}}, 404, "backup_not_found", ""},
        {json{{"filename", "too-large.json"}, {"device", "Anna"}}, 404, "backup_not_found", "File too large"},
        {json{{"filename", "largest.json"}, {"device", "Anna"}}, 500, "backup_corrupt", ""},
        {json{{"filename", "broken.json"}, {"device", "Anna"}}, 500, "backup_corrupt", ""},
        {json{{"filename", "object.json"}, {"device", "Anna"}}, 500, "backup_corrupt", "Invalid backup format"},
        {json{{"filename", "deep.json"}, {"device", "Anna"}}, 500, "backup_corrupt", "Invalid backup format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const HttpReply reply = restore(c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json()["code"], c.code);
        // The details left empty in the table are not compared, only the status and code.
        if (!c.detail.empty()) {
            EXPECT_EQ(reply.json()["detail"], c.detail);
        }
    }
    // None of the failed restores may leave a layout behind.
    EXPECT_FALSE(sync_read(app->current_layout));
    // Here the request body itself is not JSON, unlike the cases above, which are all well formed.
    EXPECT_EQ(server->post("/api/backups/restore", "{", "application/json").status, 400u);
}

TEST_F(Backups, RestoreLoadsAnyPhonesBackupAsTheCurrentLayout) {
    // The first element of a layout is the dock and the rest are pages, so this gives one dock
    // icon and two pages.
    put("Anna/read-1.json", R"([[{"bundleIdentifier": "a"}], ["p1"], ["p2"]])");
    put("empty.json", "[]");

    HttpReply reply = restore(json{{"filename", "read-1.json"}, {"device", "Anna"}});
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, R"({"dock":[{"bundleIdentifier":"a"}],"pages":[["p1"],["p2"]],"raw":[[{"bundleIdentifier":"a"}],["p1"],["p2"]]})");
    // What the reply shows as "raw" must equal what the application now holds.
    EXPECT_EQ(sync_read(app->current_layout), reply.json()["raw"]);
    EXPECT_EQ(server->get("/api/icons/batch").status, 200u);  // a layout is loaded now

    // A null device means the root, like a missing one. An empty layout has no dock element to
    // take, so dock and pages are both empty.
    reply = restore(json{{"filename", "empty.json"}, {"device", nullptr}});
    EXPECT_EQ(reply.body, R"({"dock":[],"pages":[],"raw":[]})");
}

TEST_F(Backups, ClearKeepsOriginalsAndOtherPhones) {
    plug_trusted();  // "Simulated iPhone" becomes the current phone's folder
    put("Simulated iPhone/original-1.json", "[]");
    put("Simulated iPhone/read-1.json", "[]");
    put("Simulated iPhone/mine.json", "[]");
    put("Simulated iPhone/notes.txt", "x");
    put("Other/read-1.json", "[]");
    put("loose.json", "[]");
    put("original-root.json", "[]");

    // Clearing takes no input, so a body that is not JSON must not make it fail.
    EXPECT_EQ(server->post("/api/backups/clear", "ignored", "text/plain").body, R"({"ok":true})");
    // Two places are cleared, the current phone's folder and the root; in both, originals stay.
    // "mine.json" goes although its name has no known prefix.
    EXPECT_EQ(file_names(backups() / "Simulated iPhone"), (std::set<std::string>{"original-1.json", "notes.txt"}));
    EXPECT_EQ(file_names(backups() / "Other"), std::set<std::string>{"read-1.json"});
    // The root loses "loose.json" but keeps its subfolders.
    EXPECT_EQ(file_names(backups()), (std::set<std::string>{"Other", "Simulated iPhone", "original-root.json"}));
}

TEST_F(Backups, SymbolicLinksInTheBackupsFolderAreNeverFollowed) {
    plug_trusted();
    const fs::path outside = dir.path() / "data" / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "victim.json", "[[\"secret\"]]");
    fs::create_directories(backups());
    // The link takes the place of the current phone's own folder, the one that clearing works on,
    // so following it would delete the file outside.
    fs::create_directory_symlink(outside, backups() / "Simulated iPhone");
    fs::create_directory_symlink(outside, backups() / "Linked");
    fs::create_symlink(outside / "victim.json", backups() / "link.json");

    EXPECT_EQ(server->get("/api/backups").body, "[]");
    for (const json& body : {json{{"filename", "victim.json"}, {"device", "Linked"}}, json{{"filename", "link.json"}}}) {
        SCOPED_TRACE(body.dump());
        // These names are well formed, so the answer is 404 as for a missing file, not 400.
        EXPECT_EQ(restore(body).status, 404u);
    }
    EXPECT_EQ(server->post("/api/backups/clear", "").status, 200u);
    EXPECT_TRUE(fs::exists(outside / "victim.json"));
    // The link itself stays as well, although its name ends in .json.
    EXPECT_TRUE(fs::is_symlink(backups() / "link.json"));
}

TEST_F(Backups, ClearRemovesAbandonedTemporariesOnly) {
    plug_trusted();
    // The writer of a temporary named after process 2^31 - 1 is gone; a write this process runs is not.
    const std::string abandoned = ".read-1.json.2147483647-0.tmp";
    // Keeps both writes open until the end of the test, so their temporaries still have a live
    // owner when the clearing runs.
    std::vector<AtomicFile> in_flight;
    in_flight.reserve(2);
    // The empty path stands for the root, so both cleared places get the same set of files.
    for (const fs::path& folder : {fs::path("Simulated iPhone"), fs::path()}) {
        // Only the first name has the full form of a temporary. The other two merely end in .tmp
        // and must be kept.
        for (const std::string& name : {abandoned, std::string(".notes.tmp"), std::string("x.1-2.tmp")}) put(folder / name, "[");
        auto writing = AtomicFile::create(backups() / folder / "read-2.json", 0644);
        ASSERT_TRUE(writing);
        in_flight.push_back(std::move(*writing));
    }
    put("Other/" + abandoned, "[");

    EXPECT_EQ(server->post("/api/backups/clear", "").status, 200u);
    // "read-2.json" is not expected, since neither write is committed; only its temporary exists.
    const auto kept_with = [](const AtomicFile& writing) {
        return std::set<std::string>{writing.path().filename().string(), ".notes.tmp", "x.1-2.tmp"};
    };
    EXPECT_EQ(file_names(backups() / "Simulated iPhone"), kept_with(in_flight[0]));
    EXPECT_EQ(file_names(backups() / "Other"), std::set<std::string>{abandoned});  // another phone's folder is not cleared
    // The root also holds the two phone folders, which the shared set does not include.
    std::set<std::string> root_kept = kept_with(in_flight[1]);
    root_kept.insert({"Other", "Simulated iPhone"});
    EXPECT_EQ(file_names(backups()), root_kept);
}

}  // namespace
}  // namespace gridlark
