/*
 * Checks that files are written through a temporary beside the target, which becomes the target on
 * commit and vanishes otherwise. A temporary's name carries the target's name, the writer's
 * process id and a number, and the cleanup relies on that to tell abandoned files from those still
 * being written. The writing calls return an error, so a false result means success.
 */
#include "gridlark/atomic_file.hpp"

#include <chrono>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace gridlark {
namespace {

namespace fs = std::filesystem;

// Returned as a set, because a directory is listed in no particular order.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
    const test::TempDir dir;
    ASSERT_FALSE(write_file_atomically(dir / "a.json", "[1]"));
    // Writing again replaces both content and mode: the file must end up readable and writable by
    // its owner alone.
    ASSERT_FALSE(write_file_atomically(dir / "a.json", "[2]", 0600));
    EXPECT_EQ(test::read_file(dir / "a.json"), "[2]");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.json"});
    EXPECT_EQ(fs::status(dir / "a.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A missing folder is not created but reported as an error.
    EXPECT_TRUE(write_file_atomically(dir / "missing" / "a.json", "[]"));
}

TEST(AtomicFile, AnUncommittedFileLeavesNothing) {
    const test::TempDir dir;
    {
        // Never committed, so the temporary must be gone once `file` is destroyed at the end of
        // the block.
        auto file = AtomicFile::create(dir / "a.json", 0644);
        ASSERT_TRUE(file);
        EXPECT_EQ(atomic_file_writer(file->path().filename().string()), ::getpid());
        ASSERT_FALSE(file->write("[1"));
    }
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(AtomicFile, KnowsTheNamesOfItsTemporaries) {
    // A name counts only if it has the leading dot, a target name, digits for the id and for the
    // number, and ends in exactly ".tmp". So ".a.4-56.tmp" gives 4, while ".123-0.tmp" has no
    // target name and ".a.0-1.tmp" has 0, which is no writer's id.
    const struct {
        std::string_view name;
        std::optional<pid_t> writer;
    } cases[] = {
        {".read-1.json.123-0.tmp", 123}, {".a.4-56.tmp", 4},  {"read-1.json.123-0.tmp", std::nullopt},
        {".read-1.json.123-0.tmpx", std::nullopt}, {".read-1.json.12a-0.tmp", std::nullopt},
        {".read-1.json.123-.tmp", std::nullopt},   {".123-0.tmp", std::nullopt}, {".notes.tmp", std::nullopt},
        {".a.0-1.tmp", std::nullopt},
    };
    for (const auto& [name, writer] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(atomic_file_writer(name), writer);
    }
}

TEST(AtomicFile, RemovesOnlyAbandonedTemporaries) {
    const test::TempDir dir;
    // A restart keeps the process id: a temporary under our id that this image is not writing
    // was left by the image before.
    const std::string earlier_image = ".b.json." + std::to_string(::getpid()) + "-1.tmp";
    const std::string own_but_old = ".c.json." + std::to_string(::getpid()) + "-2.tmp";
    const std::string gone = ".d.json.2147483647-0.tmp";  // no process has this id
    const std::string alive = ".g.json.1-0.tmp";          // init's: a writer that is running
    for (const std::string& name : {earlier_image, own_but_old, gone, alive, std::string(".notes.tmp"), std::string("e.json")})
        test::write_file(dir / name, "x");
    // Made two hours old, unlike the other one under our id; both must go, so age does not decide
    // here.
    fs::last_write_time(dir / own_but_old, fs::last_write_time(dir / own_but_old) - std::chrono::hours(2));
    // The name looks like that of a dead writer's temporary, but it is a symbolic link. The
    // cleanup must leave the link and the file behind it alone.
    fs::create_symlink(dir / "e.json", dir / ".f.json.2147483647-1.tmp");
    auto being_written = AtomicFile::create(dir / "h.json", 0644);
    ASSERT_TRUE(being_written);
    const std::string live = being_written->path().filename().string();
    // The file being written is made just as old, to show that it is kept because it is in use and
    // not because it is recent.
    fs::last_write_time(being_written->path(), fs::last_write_time(being_written->path()) - std::chrono::hours(2));

    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Takes the open folder and not a path; the descriptor remains the caller's to close.
    remove_abandoned_temporaries(folder);
    ::close(folder);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{alive, live, ".notes.tmp", "e.json", ".f.json.2147483647-1.tmp"}));
    // The commit works only if the cleanup left the temporary in place. Nothing was written to it,
    // so the target is empty.
    EXPECT_FALSE(being_written->commit());
    EXPECT_EQ(test::read_file(dir / "h.json"), "");
}

}  // namespace
}  // namespace gridlark
