/*
 * Tests how backups are named, labelled, formatted, written, listed and cleared, without a server.
 * The first tests feed tables of input to functions that need no files. Those on `BackupFolder`
 * work on real files in a temporary folder and compare the names and contents left there.
 */
#include "gridlark/api/backup_store.hpp"

#include <set>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace gridlark {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(DeviceFolderName, KeepsLettersDigitsAndFewMarks) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> udid;
        std::string folder;
    };
    // A given name wins over the identifier, even when empty. Each refused character becomes one
    // underscore, so the three-byte curly apostrophe gives one, while the two invalid bytes give
    // two. ".." must not survive, as it would lead to the parent folder. Without a name, the last
    // eight characters of the identifier serve, or all of a shorter one.
    const Case cases[] = {
        {"Anna's iPhone", "00008110-0019544A0C38801E", "Anna's iPhone"},
        {"A/B\\C:D", std::nullopt, "A_B_C_D"},
        {"Anna\u2019s iPhone", std::nullopt, "Anna_s iPhone"},
        {"Zoë-Ü_1 \u0663\u0967", std::nullopt, "Zoë-Ü_1 \u0663\u0967"},
        {"..", std::nullopt, "__"},
        {"\xff\xfe", std::nullopt, "__"},
        {"", "abc", ""},
        {std::nullopt, "00008110-0019544A0C38801E", "0C38801E"},
        {std::nullopt, "short", "short"},
        {std::nullopt, std::nullopt, "unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(device_folder_name(c.name, c.udid), c.folder) << c.folder;
}

TEST(BackupFileName, TagThenLocalTime) {
    std::tm time{};
    // `tm_year` counts from 1900 and `tm_mon` from 0, so this is 2 January 2024. One-digit values
    // show the zero padding.
    time.tm_year = 2024 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 2;
    time.tm_hour = 3;
    time.tm_min = 4;
    time.tm_sec = 5;
    EXPECT_EQ(backup_file_name("pre-push", time), "pre-push-20240102-030405.json");
}

TEST(BackupLabel, FromTheNameWithoutItsJsonEndings) {
    // The hyphen belongs to the prefix: "read-.json" is recognised with nothing after it, while
    // "original.json" is just a backup.
    const std::pair<const char*, const char*> cases[] = {
        {"original-20240102-030405.json", "Original layout"}, {"applied-20240102-030405.json", "Applied to iPhone"},
        {"read-20240102-030405.json", "Loaded from iPhone"},  {"read-x.json.json", "Loaded from iPhone"},
        {"pre-push-20240102.json", "Loaded from iPhone"},     {"original.json", "Backup"},
        {"mine.json", "Backup"},                              {"read-.json", "Loaded from iPhone"},
        {"replaced-20240102-030405.json", "Before apply"},    {"replaced.json", "Backup"},
    };
    for (auto [name, label] : cases) EXPECT_EQ(backup_label(name), label) << name;
}

TEST(BackupText, TwoSpacesSortedNoFinalLineFeed) {
    // The keys are given as b, a to show that the output sorts them; empty containers stay on one
    // line.
    const json layout = json::parse(R"([[{"b": 1, "a": []}], {}])");
    EXPECT_EQ(backup_text(layout), "[\n  [\n    {\n      \"a\": [],\n      \"b\": 1\n    }\n  ],\n  {}\n]");
}

// GoogleTest builds a new fixture for each test, so no files carry over from one to the next.
class BackupFolder : public testing::Test {
protected:
    void touch(const fs::path& path, const std::string& text = "[]") {
        fs::create_directories(path.parent_path());
        test::write_file(path, text);
    }
    std::set<std::string> names_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    test::TempDir dir;
};

// Backups of one kind within one second never overwrite each other.
TEST_F(BackupFolder, WriteCreatesFoldersAndNeverReplaces) {
    // Neither level exists yet, so the first write has to create both. The later ones keep the
    // name and add -2 and -3 before the ending.
    const fs::path folder = dir.path() / "backups" / "Phone";
    write_backup_file(folder, "read-1.json", "[1]");
    write_backup_file(folder, "read-1.json", "[2]");
    write_backup_file(folder, "read-1.json", "[3]");
    // no temporary left behind
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"read-1.json", "read-1-2.json", "read-1-3.json"}));
    EXPECT_EQ(test::read_file(folder / "read-1.json"), "[1]");
    EXPECT_EQ(test::read_file(folder / "read-1-2.json"), "[2]");
    EXPECT_EQ(test::read_file(folder / "read-1-3.json"), "[3]");
    // The added number must not hide the kind of backup from the label.
    EXPECT_EQ(backup_label("replaced-20240102-030405-2.json"), "Before apply");
}

TEST_F(BackupFolder, WriteIntoAnUnwritablePlaceFailsQuietly) {
    // A regular file stands where a parent folder is needed, so creating the folder fails even for
    // a user whom permissions do not stop. The call passes by returning without an exception.
    touch(dir.path() / "file");
    write_backup_file(dir.path() / "file" / "sub", "read-1.json", "[]");
    EXPECT_FALSE(fs::exists(dir.path() / "file" / "sub"));
}

TEST_F(BackupFolder, OriginalNeedsMoreThanThePrefix) {
    const fs::path folder = dir.path() / "p";
    EXPECT_FALSE(folder_has_original(folder));  // missing folder
    // Each of these misses one condition: the first has the wrong ending, the second has the
    // prefix in the wrong place.
    touch(folder / "original-.jsonx");
    touch(folder / "read-original-1.json");
    EXPECT_FALSE(folder_has_original(folder));
    touch(folder / "original-1.json");
    EXPECT_TRUE(folder_has_original(folder));
}

TEST_F(BackupFolder, CollectListsJsonEntriesWithMetadata) {
    const fs::path folder = dir.path() / "p";
    touch(folder / "read-1.json", "[1, 2]");
    // A bare ".json" has the ending and is listed; "json" without the dot is not.
    touch(folder / ".json");
    touch(folder / "notes.txt");
    touch(folder / "json");
    // A fixed modification time makes the timestamp in the expected text predictable.
    fs::last_write_time(folder / "read-1.json", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1700000000}}));

    auto entries = collect_backups_from_dir(folder, "Phone");
    // Directory iteration has no set order. Sorted by name, ".json" comes first because the dot
    // precedes letters.
    std::sort(entries.begin(), entries.end(), [](const json& a, const json& b) { return a["filename"] < b["filename"]; });
    ASSERT_EQ(entries.size(), 2u);
    // The size is in bytes: "[1, 2]" has six.
    EXPECT_EQ(entries[1].dump(),
              R"({"device":"Phone","filename":"read-1.json","label":"Loaded from iPhone","size":6,"timestamp":1700000000})");
    EXPECT_EQ(entries[0]["filename"], ".json");
    // A missing folder counts as having no backups rather than as an error.
    EXPECT_TRUE(collect_backups_from_dir(dir.path() / "missing", "").empty());
}

TEST_F(BackupFolder, ClearSparesOriginalsAndOtherFiles) {
    const fs::path folder = dir.path() / "p";
    for (const char* name : {"original-1.json", "read-1.json", "applied-2.json", "mine.json", ".json", "notes.txt", "original-"})
        touch(folder / name);
    // A directory whose name ends in .json must survive, as only files are backups.
    fs::create_directories(folder / "folder.json");
    clear_json_in_dir(folder);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"original-1.json", "notes.txt", "original-", "folder.json"}));
    clear_json_in_dir(dir.path() / "missing");
}

}  // namespace
}  // namespace gridlark
