// SPDX-License-Identifier: GPL-3.0-or-later
// The gridlark program's commands against the phone simulator on a private socket: output,
// exit status and files.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gridlark/plist_json.hpp"
#include "simulator/several_phones.hpp"
#include "simulator/phone_simulator.hpp"
#include "temp_dir.hpp"
#include "wirrow/utils/truncate_dates.hpp"

namespace gridlark {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Sets just the fields that most tests vary; the rest of the PhoneSpec keeps its defaults.
sim::PhoneSpec phone(std::string udid, std::string name, bool trusted = true) {
    sim::PhoneSpec spec;
    spec.udid = std::move(udid);
    spec.device_name = std::move(name);
    spec.trusted = trusted;
    return spec;
}

// The status stays -1 when the program did not exit by itself, for instance when a signal ended
// it.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Gives each test its own folder and simulator, so backups and phones from one test cannot show up
// in another. Tests plug phones in, run the real program through a shell, and then compare its
// output and files with what the simulator holds.
class CommandLineTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simulator.start(dir / "usbmuxd.sock")); }

    // Reports a failed plug through EXPECT rather than ASSERT, because ASSERT returns without a
    // value and so cannot stand in a function that returns an id. The 0 merely lets the test go on
    // after the failure is recorded.
    std::uint32_t plug(sim::PhoneSpec spec = {}) {
        auto id = simulator.add_phone(std::move(spec));
        EXPECT_TRUE(id);
        return id ? *id : 0;
    }

    // Runs gridlark with `args` (no quoting needed: test paths hold no blanks) and its own data folder.
    Outcome gridlark(const std::string& args) {
        // The cd makes relative file names in `args` resolve inside the test folder, and keeps
        // them short in the messages the tests compare. `env -i` clears the caller's environment,
        // so the real home, configuration and phone socket of the person running the tests stay
        // out of play. Both output files are overwritten by the next run, which is why their text
        // is copied into the Outcome.
        const std::string command = "cd '" + dir.path().string() + "' && env -i HOME='" + dir.path().string() +
                                    "' XDG_CONFIG_HOME='" + (dir / "config").string() + "' USBMUXD_SOCKET_ADDRESS=UNIX:'" +
                                    (dir / "usbmuxd.sock").string() + "' " + GRIDLARK + " " + args + " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        // system() returns a wait status, not an exit code: an exit with 3 has to be unpacked by
        // WEXITSTATUS before it compares equal to 3.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(dir / "out.txt"), test::read_file(dir / "err.txt")};
    }

    fs::path backups() const { return dir / "config" / "com.quillmoss.tilebay" / "backups"; }
    // Returns the kinds of backup held for one device, keeping duplicates, so a test also notices
    // a backup taken twice. A missing device folder sets `error` and yields an empty set instead
    // of throwing.
    std::multiset<std::string> backup_tags(const std::string& device) const {
        std::multiset<std::string> tags;
        std::error_code error;
        for (fs::directory_iterator it(backups() / device, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Cuts the name before its first "-2", where the date begins: "pre-push-2031.json"
            // gives "pre-push", whose own hyphen is not followed by a 2. A name without "-2" is
            // kept whole.
            tags.insert(name.substr(0, name.find("-2")));
        }
        return tags;
    }
    // Throws if the folder does not exist, so a test that expects an empty result also proves that
    // the folder was made.
    static std::set<std::string> names_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    // As the app reads it: dates in whole seconds.
    json phone_layout(std::uint32_t id) const {
        // Works on a copy of the simulator's state; without the truncation, fractions of a second
        // would make equal layouts compare as different.
        plist::Value state = simulator.icon_state(id);
        wirrow::truncate_dates_to_seconds(state);
        return plist_to_json(state);
    }
    // Empty until the phone has been sent a layout, which is how tests prove that a command wrote
    // nothing.
    std::optional<plist::Value> sent(std::uint32_t id) const { return simulator.activity(id).last_icon_state; }

    // Declared before the simulator and therefore destroyed after it: the folder holding the
    // socket outlives the simulator that listens there.
    test::TempDir dir;
    sim::PhoneSimulator simulator;
};

const std::string no_phone = "gridlark: No iPhone found: connect it by USB, unlock it and tap Trust\n";

TEST_F(CommandLineTest, UsageHelpAndVersion) {
    // Requests for help or the version succeed with 0, while a missing subcommand, a missing
    // argument and an unknown option are usage errors with 2. No phone is plugged in, so none of
    // these may depend on one.
    const struct {
        std::string args;
        int status;
        std::string out_has;
        std::string err_has;
    } cases[] = {
        {"--version", 0, "Gridlark 0.7.0", ""},
        {"--help", 0, "Exit status: 0 success", ""},
        {"layout apply --help", 0, "--dry-run", ""},
        {"layout", 2, "", "gridlark: A subcommand is required"},
        {"layout check", 2, "", "FILE is required"},
        {"devices --frobnicate", 2, "", "--frobnicate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = gridlark(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
    }
}

// Exit status 3 stands for a phone that cannot be found, apart from usage errors (2) and untrusted
// phones (4).
TEST_F(CommandLineTest, WithoutAPhoneEveryPhoneCommandSaysSoAndExits3) {
    for (const std::string args : {"layout get", "icons export icons", "layout apply layout.json"}) {
        SCOPED_TRACE(args);
        // A valid layout has to be there, or `layout apply` could fail over the file instead of
        // the phone.
        test::write_file(dir / "layout.json", "[[]]");
        const Outcome run = gridlark(args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, no_phone);
        EXPECT_EQ(run.out, "");
    }
    // Listing is the exception: no phones is a valid answer, so `devices` succeeds with an empty
    // array.
    const Outcome devices = gridlark("devices --json");
    EXPECT_EQ(devices.status, 0);
    EXPECT_EQ(json::parse(devices.out), json::array());
    EXPECT_FALSE(fs::exists(backups()));
}

TEST_F(CommandLineTest, DevicesListsEveryPhoneWithItsTrust) {
    plug(phone("AAAA0001", "Ada's iPhone"));
    plug(phone("BBBB0002", "Spare", false));
    // The --json option is given before the subcommand here and after it in other tests; both
    // places must work.
    const Outcome run = gridlark("--json devices");
    // ASSERT stops the test here, because parsing the output of a failed run would throw and hide
    // the message in `run.err`.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out), json::parse(R"([
        {"connection":"USB","name":"Ada's iPhone","trusted":true,"udid":"AAAA0001"},
        {"connection":"USB","name":"Spare","trusted":false,"udid":"BBBB0002"}])"));
    const Outcome text = gridlark("devices");
    EXPECT_EQ(text.out, "AAAA0001  USB  trusted  Ada's iPhone\nBBBB0002  USB  not trusted  Spare\n");
}

// A phone names itself; the name must not drive the terminal it is printed on.
TEST_F(CommandLineTest, NamesFromThePhoneArePrintedWithTheirControlCharactersEscaped) {
    plug(phone("AAAA0001", "Evil\x1b[2J\x1b[31mPhone"));
    // The bytes C2 9B are the UTF-8 form of one character, U+009B: 0x02 shifted left by 6 gives
    // 0x80, plus 0x1B gives 0x9B. The expected text therefore shows a single \x9b and no trace of
    // C2.
    plug(phone("BBBB0002", "Bell\a\xc2\x9b"));  // BEL and the C1 control CSI
    const Outcome text = gridlark("devices");
    EXPECT_EQ(text.out, "AAAA0001  USB  trusted  Evil\\x1b[2J\\x1b[31mPhone\nBBBB0002  USB  trusted  Bell\\x07\\x9b\n");
    // Parsing undoes the JSON escapes, so the name comes back exactly as the phone gave it. The
    // terminal escaping must not be applied on top, or scripts would read a changed name.
    EXPECT_EQ(json::parse(gridlark("devices --json").out)[0]["name"], "Evil\x1b[2J\x1b[31mPhone");  // JSON escapes its own

    // Error messages carry phone names too, so they need the same escaping as the listing.
    const Outcome several = gridlark("layout get");
    EXPECT_EQ(several.status, 2);
    EXPECT_EQ(several.err, "gridlark: Several iPhones are connected (AAAA0001 \"Evil\\x1b[2J\\x1b[31mPhone\", BBBB0002 "
                           "\"Bell\\x07\\x9b\"): choose one with --udid UDID\n");
}

TEST_F(CommandLineTest, ChoosingThePhone) {
    plug(phone("AAAA0001", "One"));
    plug(phone("BBBB0002", "Two"));
    // Both phones are trusted, so nothing singles one out. The program refuses with a usage error
    // and lists the UDIDs to pick from, rather than taking the first.
    const Outcome several = gridlark("layout get");
    EXPECT_EQ(several.status, 2);
    EXPECT_EQ(several.err, "gridlark: Several iPhones are connected (AAAA0001 \"One\", BBBB0002 \"Two\"): choose one with --udid UDID\n");
    EXPECT_EQ(several.out, "");

    const Outcome chosen = gridlark("layout get --udid BBBB0002");
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    // The first read of a phone leaves two backups: one tagged "original" and one tagged "read".
    EXPECT_EQ(backup_tags("Two"), (std::multiset<std::string>{"original", "read"}));
    // The phone that was not chosen must stay untouched, down to having no backup folder.
    EXPECT_FALSE(fs::exists(backups() / "One"));

    // A UDID that matches no connected phone counts as no phone (3), not as a usage error (2).
    const Outcome unknown = gridlark("layout get --udid CCCC");
    EXPECT_EQ(unknown.status, 3);
    EXPECT_NE(unknown.err.find("No iPhone with the UDID CCCC"), std::string::npos);
}

// The untrusted phone is plugged in first, so a program that simply took the first one would fail
// here. With a single trusted candidate no --udid is needed.
TEST_F(CommandLineTest, SeveralPhonesOfWhichOneTrustsThisComputerChooseThatOne) {
    plug(phone("AAAA0001", "Stranger", false));
    plug(phone("BBBB0002", "Mine"));
    const Outcome run = gridlark("layout get");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(backup_tags("Mine"), (std::multiset<std::string>{"original", "read"}));
}

// A lone untrusted phone is still chosen and then reported by name, with a status of its own.
// Scripts can thus tell "tap Trust" (4) from "plug it in" (3).
TEST_F(CommandLineTest, AnUntrustedPhoneExits4) {
    plug(phone("00008110-0019544A0C38801E", "Locked", false));
    const Outcome run = gridlark("layout get");
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "gridlark: The iPhone \"Locked\" does not trust this computer: unlock it, tap Trust and try again\n");
}

// Covers both destinations of `layout get`, standard output and a file, which must receive
// identical text.
TEST_F(CommandLineTest, LayoutGetWritesTheLayoutJsonAndTakesTheWindowsBackups) {
    const auto id = plug(phone("00008110-0019544A0C38801E", "Phone"));
    const Outcome printed = gridlark("layout get");
    ASSERT_EQ(printed.status, 0) << printed.err;
    const json layout = json::parse(printed.out);
    // "raw" holds the whole icon state as the phone has it; "dock" repeats its first list, since
    // index 0 is the Dock and the pages start at 1.
    EXPECT_EQ(layout["raw"], phone_layout(id));
    EXPECT_EQ(layout["dock"], phone_layout(id)[0]);

    // An older file under the same name must be replaced completely, with nothing of it left over.
    test::write_file(dir / "saved.json", "an older file");
    const Outcome saved = gridlark("layout get -o saved.json");
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(test::read_file(dir / "saved.json"), printed.out);
    EXPECT_EQ(names_in(dir.path()).count("saved.json"), 1u);
    // No temporary file may stay behind next to the saved one.
    for (const auto& name : names_in(dir.path())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    const auto tags = backup_tags("Phone");  // a "read" per get, unless two fell in the same second
    EXPECT_EQ(tags.count("original"), 1u);
    EXPECT_GE(tags.count("read"), 1u);

    // The parent folders do not exist and are not created for the user. The failure is a general
    // one (1), and the message begins its explanation with the path as typed.
    const Outcome unwritable = gridlark("layout get -o missing/folder/saved.json");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("missing/folder/saved.json: "), std::string::npos);
}

// Layout files the check refuses, and the one line naming the file and the place.
TEST_F(CommandLineTest, LayoutCheckOfFiles) {
    test::write_file(dir / "fine.json", R"([[{"bundleIdentifier":"a"}],[{"bundleIdentifier":"b"}]])");
    // Breaks two limits at once: five apps in a Dock that takes four, so one is moved, and a
    // folder whose only page is empty, so it is removed. Both must be reported in one run.
    test::write_file(dir / "problems.json", R"([[{"bundleIdentifier":"a"},{"bundleIdentifier":"b"},{"bundleIdentifier":"c"},{"bundleIdentifier":"d"},{"bundleIdentifier":"e"}],[{"listType":"folder","displayName":"Box","iconLists":[[]]}]])");
    // The text is four characters long, so the parser meets the end of input at column 5, the
    // place named in the expected message.
    test::write_file(dir / "broken.json", "[[],");
    // A thousand nested arrays pass the limit of 512 levels; they must end in a message, not in
    // exhausted recursion.
    test::write_file(dir / "deep.json", std::string(1000, '[') + std::string(1000, ']'));
    // The number sits in the second list at the first place, which the message gives as the JSON
    // pointer /1/0.
    test::write_file(dir / "shape.json", R"([[], [3]])");
    // Valid JSON whose size alone is wrong: 16 MiB of blanks plus four brackets is four bytes too
    // many.
    test::write_file(dir / "huge.json", "[[" + std::string(16 * 1024 * 1024, ' ') + "]]");
    // The largest double is about 1.8e308, so 1e400 is well-formed JSON that cannot be stored as a
    // number.
    test::write_file(dir / "overflow.json", R"([[], [{"n": 1e400}]])");
    json crowded = json::array({json::array(), json::array()});
    // 25000 apps on a page that takes 24 must still give one line for the page, not one for each
    // app or for each page the overflow would fill.
    for (int i = 0; i < 25000; ++i) crowded[1].push_back(json{{"bundleIdentifier", "com.example.a" + std::to_string(i)}});
    test::write_file(dir / "crowded.json", crowded.dump());
    fs::create_directory(dir / "folder.json");
    // Opening a FIFO for reading waits for a writer, and none ever comes here. The check has to
    // look at the file type before it opens the file, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    // `out` has to match exactly, but `err` is only the beginning of the message, because the JSON
    // parser's own wording follows in the broken.json case.
    const struct {
        std::string file;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"fine.json", 0, "fine.json: no problems\n", ""},
        {"problems.json", 5, "Dock had 5 items — moved 1 to pages\nRemoved empty folder \"Box\" from Page 1\n",
         "gridlark: problems.json breaks the home screen's limits (above): fix it and check again\n"},
        {"broken.json", 5, "", "gridlark: broken.json: not JSON: parse error at line 1, column 5: "},
        {"deep.json", 5, "", "gridlark: deep.json: nested deeper than 512 levels\n"},
        {"shape.json", 5, "", "gridlark: shape.json: /1/0: expected an app, folder or widget (an object) or a text, found a number\n"},
        {"huge.json", 5, "", "gridlark: huge.json: is larger than 16 MiB, which no layout is\n"},
        {"overflow.json", 5, "",
         "gridlark: overflow.json: holds a number too large for any layout (number overflow parsing '1e400'): fix or remove it\n"},
        {"crowded.json", 5, "Page 1 had 25000 cells (max 24) — overflowing items moved\n",
         "gridlark: crowded.json breaks the home screen's limits (above): fix it and check again\n"},
        {"folder.json", 5, "", "gridlark: folder.json: is a folder, not a layout file\n"},
        {"fifo.json", 5, "", "gridlark: fifo.json: is not a regular file (a FIFO, socket or device)\n"},
        {"absent.json", 5, "",
         "gridlark: absent.json: cannot be read (No such file or directory): check the name and that you may read it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome run = gridlark("layout check " + c.file);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    }
    // The mode is taken away after writing, since the file could not be filled otherwise.
    if (::geteuid() != 0) {  // root reads every file
        test::write_file(dir / "secret.json", "[[]]");
        fs::permissions(dir / "secret.json", fs::perms::none);
        EXPECT_EQ(gridlark("layout check secret.json").err,
                  "gridlark: secret.json: cannot be read (Permission denied): check the name and that you may read it\n");
    }
}

// The same five-app Dock that `layout check` merely reports is refused by `layout apply`. The
// problems go to standard error here, together with the refusal.
TEST_F(CommandLineTest, ApplyRefusesALayoutWithProblemsAndSendsNothing) {
    const auto id = plug(phone("00008110-0019544A0C38801E", "Phone"));
    test::write_file(dir / "problems.json", R"([[{"bundleIdentifier":"a"},{"bundleIdentifier":"b"},{"bundleIdentifier":"c"},{"bundleIdentifier":"d"},{"bundleIdentifier":"e"}],[]])");
    const Outcome run = gridlark("layout apply problems.json");
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.err, "Dock had 5 items — moved 1 to pages\ngridlark: problems.json breaks the home screen's limits "
                       "(above): nothing was sent; fix it and try again\n");
    // The refusal comes before anything reaches the phone, and also before the backups that a real
    // apply takes.
    EXPECT_FALSE(sent(id));
    EXPECT_FALSE(fs::exists(backups()));
}

// Follows one edit through a dry run, the real apply and a second dry run. The order matters: the
// first dry run must leave the phone unchanged for the apply, and the last one needs the applied
// state.
TEST_F(CommandLineTest, ApplyWritesWithItsBackupsAndReadsBack) {
    const auto id = plug(phone("00008110-0019544A0C38801E", "Phone"));
    json edited = phone_layout(id);
    // Moves the first Dock app to the end of page 1. It is copied before the erase, because
    // afterwards index 0 would be a different app.
    edited[1].push_back(edited[0][0]);
    edited[0].erase(0);
    // Wrapped under "raw", the key that `layout get` prints, so a saved and edited file can be
    // applied as it is; other tests pass the bare array.
    test::write_file(dir / "edited.json", json{{"raw", edited}}.dump());

    const Outcome dry = gridlark("layout apply edited.json --dry-run");
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("moved from the Dock to Page 1"), std::string::npos) << dry.out;
    // A dry run reads the phone to work out the changes, but neither sends a layout nor takes a
    // backup.
    EXPECT_FALSE(sent(id));
    EXPECT_FALSE(fs::exists(backups()));

    const Outcome run = gridlark("layout apply edited.json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Applied: the iPhone shows the layout as sent\n");
    EXPECT_EQ(phone_layout(id), edited);
    // One apply leaves exactly three backups, each with a different tag; the multiset would show a
    // repeated one.
    EXPECT_EQ(backup_tags("Phone"), (std::multiset<std::string>{"applied", "pre-push", "replaced"}));

    const Outcome again = gridlark("layout apply edited.json --dry-run");
    EXPECT_EQ(again.out, "No changes: the iPhone shows this layout already\n");
}

// Takes a backup, changes the phone behind the program's back, and restores the backup over the
// change.
TEST_F(CommandLineTest, BackupsListAndRestore) {
    const auto id = plug(phone("00008110-0019544A0C38801E", "Phone"));
    // This read creates the two backups counted below, the original and the read.
    ASSERT_EQ(gridlark("layout get -o first.json").status, 0);
    const json original = json::parse(test::read_file(dir / "first.json"))["raw"];  // dates in whole seconds
    json changed = original;
    // Adds a new last page with one app, as if it had been installed after the backup. It is set
    // directly in the simulator, so the program takes no backup of it.
    changed.push_back(json::array({json{{"bundleIdentifier", "com.example.new"}, {"displayName", "New"}}}));
    simulator.set_icon_state(id, json_to_plist_inner(changed));

    const Outcome listed = gridlark("backups list --json");
    ASSERT_EQ(listed.status, 0);
    const json entries = json::parse(listed.out);
    ASSERT_EQ(entries.size(), 2u);
    std::string original_name;
    for (const auto& entry : entries)
        if (entry["label"] == "Original layout") original_name = "Phone/" + entry["filename"].get<std::string>();
    ASSERT_FALSE(original_name.empty());
    EXPECT_NE(gridlark("backups list").out.find("  Original layout  " + original_name + "\n"), std::string::npos);

    // Fitted to the phone: the app installed since the backup is kept after the last page.
    const Outcome restored = gridlark("backups restore " + original_name);
    ASSERT_EQ(restored.status, 0) << restored.err;
    // Equal to `changed`, not to `original`: the backup does not know the new app, so it is kept
    // on a page after the last one, exactly where the test had put it.
    EXPECT_EQ(phone_layout(id), changed);
    EXPECT_EQ(restored.out, "1 app of \"Phone\" that this layout does not place was kept after its last page: New\n"
                            "Applied: the iPhone shows the layout as sent\n");

    // A name that climbs out of the backup folder is rejected for its form, whether or not such a
    // file exists.
    const Outcome escape = gridlark("backups restore ../secrets.json");
    EXPECT_EQ(escape.status, 1);
    EXPECT_NE(escape.err.find("Invalid filename"), std::string::npos);
}

// Checks a complete export first, then one whose connection breaks, each into its own folder so
// that files of the first cannot hide gaps in the second.
TEST_F(CommandLineTest, IconExportWritesEveryIconAndAnInterruptedOneSaysWhatIsMissing) {
    const auto id = plug(phone("00008110-0019544A0C38801E", "Phone"));
    const Outcome run = gridlark("icons export icons");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto& icons = sim::small_layout().icons;
    std::set<std::string> expected;
    for (const auto& [bundle, png] : icons) expected.insert(bundle + ".png");
    EXPECT_EQ(names_in(dir / "icons"), expected);
    const auto& [first_bundle, first_png] = *icons.begin();
    // Compares one icon byte for byte, because the list of names above would also match empty or
    // damaged files.
    EXPECT_EQ(test::read_file(dir / "icons" / (first_bundle + ".png")), std::string(first_png.begin(), first_png.end()));

    // The phone goes away after the first icon: the rest is missing, nothing half-written.
    simulator.set_fault(id, sim::Fault::of(sim::FaultPoint::GetIconPNGData, sim::FaultKind::Close));
    // The fault closes the connection at the icon request, so the count in the message is 0 of all
    // the icons.
    const Outcome cut = gridlark("icons export partial");
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("gridlark: Exported 0 of " + std::to_string(icons.size()) + " icons: the iPhone did not send the rest"),
              std::string::npos) << cut.err;
    // The folder itself exists, as names_in would throw otherwise, but no partial file may be left
    // in it.
    EXPECT_TRUE(names_in(dir / "partial").empty());
}

// Identifiers that cannot name a file are skipped, each with a line, and the export goes on.
TEST_F(CommandLineTest, IconExportSkipsIdentifiersThatCannotBeFileNames) {
    sim::PhoneSpec spec = phone("00008110-0019544A0C38801E", "Phone");
    json layout = plist_to_json(sim::small_layout().icon_state);
    // Three hundred characters exceed the 255 bytes that common file systems allow for one name.
    const std::string too_long(300, 'a');
    // The slash would turn the name into a path, and the escape character shows that the skipped
    // name is also printed escaped.
    const std::string escaping = "com.example/\x1b[31m";
    for (const std::string& id : {too_long, escaping}) {
        layout[1].push_back(json{{"bundleIdentifier", id}, {"displayName", "Odd"}});
        // The phone can supply a picture for both odd identifiers, so they can be skipped only
        // because of their names.
        spec.icons[id] = sim::small_layout().icons.begin()->second;
    }
    spec.icon_state = json_to_plist_inner(layout);
    plug(spec);

    const Outcome run = gridlark("icons export icons");
    EXPECT_EQ(run.status, 0) << run.err;
    // The second element is wrapped in std::string so that both have the same type, which the
    // braced list needs.
    for (const std::string& line : {"gridlark: skipped \"" + too_long + "\": not usable as a file name\n",
                                    std::string("gridlark: skipped \"com.example/\\x1b[31m\": not usable as a file name\n")})
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    // Two line ends mean exactly the two skip messages and no further complaint.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2);
    // Skipping does not cost any ordinary icon, and the run still counts as a success.
    EXPECT_EQ(names_in(dir / "icons").size(), sim::small_layout().icons.size());
}

// Builds an app entry from one word: "Mail" becomes com.example.Mail, shown as Mail. The
// identifiers match those in adas_layout.
plist::Value app_of(const std::string& name) {
    return plist::Dictionary{{"bundleIdentifier", "com.example." + name}, {"displayName", name}};
}

// A phone that holds only the apps of its home screen, as a real one.
sim::PhoneSpec phone_with(std::string udid, std::string name, plist::Value icon_state) {
    sim::PhoneSpec spec = phone(std::move(udid), std::move(name));
    spec.icon_state = std::move(icon_state);
    // Derived from the stored member, not from the parameter, which has been moved from by now.
    spec.installed_apps = sim::apps_of(spec.icon_state);
    return spec;
}

// Mail in the Dock, Notes and Chess on page 1. Ada's phone in the next test has exactly these
// apps; Bo's lacks Chess and has Tides besides.
const std::string adas_layout = R"([[{"bundleIdentifier":"com.example.Mail","displayName":"Mail"}],
    [{"bundleIdentifier":"com.example.Notes","displayName":"Notes"},{"bundleIdentifier":"com.example.Chess","displayName":"Chess"}]])";

// A layout from one phone is applied to another with different apps. Chess is not on Bo, so it
// drops out; Tides is on Bo but not in the layout, so it moves from the Dock to a new page 2; Mail
// and Notes take the places the layout gives them.
TEST_F(CommandLineTest, ApplyFitsTheLayoutToThePhoneItGoesTo) {
    plug(phone_with("AAAA0001", "Ada", plist::Array{plist::Array{app_of("Mail")}, plist::Array{app_of("Notes"), app_of("Chess")}}));
    const auto bo = plug(phone_with("BBBB0002", "Bo", plist::Array{plist::Array{app_of("Tides"), app_of("Mail")}, plist::Array{app_of("Notes")}}));
    test::write_file(dir / "adas.json", adas_layout);
    // Names just the one app that Bo does not have, so nothing remains once the layout is fitted.
    test::write_file(dir / "nothing.json", R"([[{"bundleIdentifier":"com.example.Chess"}]])");

    const Outcome run = gridlark("layout apply adas.json --udid BBBB0002");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1 app of this layout is not on \"Bo\" and was left out: Chess\n"
                       "1 app of \"Bo\" that this layout does not place was kept after its last page: Tides\n"
                       "Applied: the iPhone shows the layout as sent\n");
    EXPECT_EQ(phone_layout(bo), json::parse(R"([[{"bundleIdentifier":"com.example.Mail","displayName":"Mail"}],
        [{"bundleIdentifier":"com.example.Notes","displayName":"Notes"}],
        [{"bundleIdentifier":"com.example.Tides","displayName":"Tides"}]])"));
    EXPECT_EQ(backup_tags("Bo"), (std::multiset<std::string>{"applied", "pre-push", "replaced"}));

    const json before = phone_layout(bo);
    // Refused with the status of an unusable layout (5): going on would throw away the phone's
    // arrangement for a layout that places none of its apps.
    const Outcome refused = gridlark("layout apply nothing.json --udid BBBB0002");
    EXPECT_EQ(refused.status, 5);
    EXPECT_EQ(refused.err, "gridlark: nothing.json cannot go on this iPhone: none of its apps is on this iPhone; nothing was sent\n");
    EXPECT_EQ(phone_layout(bo), before);
}

// With --all one phone's problem must not stop the others, yet the exit status has to show that
// not every phone was served.
TEST_F(CommandLineTest, ApplyToEveryPhoneSkipsTheUntrustedOneAndFailsForIt) {
    // Unlike in the test above, Ada has no Chess here, so both trusted phones leave it out.
    const auto ada = plug(phone_with("AAAA0001", "Ada", plist::Array{plist::Array{app_of("Mail")}, plist::Array{app_of("Notes")}}));
    const auto bo = plug(phone_with("BBBB0002", "Bo", plist::Array{plist::Array{app_of("Tides"), app_of("Mail")}, plist::Array{app_of("Notes")}}));
    const auto spare = plug(phone("CCCC0003", "Spare", false));
    test::write_file(dir / "adas.json", adas_layout);

    // Splits the output into lines and drops their order, so the test does not depend on which
    // phone is reported first. Text after the last line end is not counted.
    const auto lines_of = [](const std::string& text) {
        std::multiset<std::string> lines;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.insert(text.substr(start, end - start));
        return lines;
    };
    const Outcome run = gridlark("layout apply adas.json --all");
    // Status 1 although two phones were changed, because the third was skipped.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(lines_of(run.out), (std::multiset<std::string>{
                                     "AAAA0001 \"Ada\": applied with 1 app left out (Chess)",
                                     "BBBB0002 \"Bo\": applied with 1 app left out (Chess)",
                                     "CCCC0003 \"Spare\": not trusted, skipped: unlock it, tap Trust and run the command again"}));
    EXPECT_FALSE(sent(spare));
    EXPECT_EQ(phone_layout(ada)[1], json::parse(R"([{"bundleIdentifier":"com.example.Notes","displayName":"Notes"}])"));
    // Index 2 is the page added behind the layout's own single page, for the app that it does not
    // place.
    EXPECT_EQ(phone_layout(bo)[2], json::parse(R"([{"bundleIdentifier":"com.example.Tides","displayName":"Tides"}])"));
    EXPECT_EQ(backup_tags("Ada"), (std::multiset<std::string>{"applied", "pre-push", "replaced"}));
    EXPECT_EQ(backup_tags("Bo"), (std::multiset<std::string>{"applied", "pre-push", "replaced"}));

    // With the untrusted phone gone the same command succeeds, so the 1 above came from that phone
    // alone.
    simulator.remove_phone(spare);
    const Outcome all_trusted = gridlark("layout apply adas.json --all");
    EXPECT_EQ(all_trusted.status, 0) << all_trusted.out;
    // --all and --udid contradict each other, which is a usage error even though the UDID is
    // valid.
    EXPECT_EQ(gridlark("layout apply adas.json --all --udid AAAA0001").status, 2);
}

}  // namespace
}  // namespace gridlark
