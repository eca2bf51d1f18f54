/*
 * Tests where the application's data folder is placed and which existing folders are refused. The
 * path tests set HOME for their duration and compare the result of application_data_dir. The
 * refusal tests build real folders with chosen owners and modes and compare the whole message.
 * Changing an owner needs privileges, so those tests skip themselves where chown fails.
 */
#include "data_dir.hpp"

#include <cstdlib>
#include <ostream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "config.hpp"
#include "temp_dir.hpp"

namespace gridlark {
namespace {

namespace fs = std::filesystem;

// Sets $HOME for one test and puts the old value back.
class HomeVariable {
public:
    // A null `value` removes HOME altogether, which differs from setting it to an empty text. The
    // old value is copied first, since setenv may invalidate the pointer getenv returned.
    explicit HomeVariable(const char* value) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        if (value) ::setenv("HOME", value, 1);
        else ::unsetenv("HOME");
    }
    ~HomeVariable() {
        if (old_) ::setenv("HOME", old_->c_str(), 1);
        else ::unsetenv("HOME");
    }

private:
    // Empty when HOME was not set before, so the destructor removes it again.
    std::optional<std::string> old_;
};

struct DataDirCase {
    const char* name;
    std::optional<fs::path> config_dir;
    fs::path expected;

    // GoogleTest finds this by argument lookup and prints the case's name instead of its raw
    // bytes.
    friend void PrintTo(const DataDirCase& c, std::ostream* out) { *out << c.name; }
};

class DataDirTest : public testing::TestWithParam<DataDirCase> {};

// An absolute configuration folder is used as given; a missing, empty or relative one falls back
// to HOME, so "cfg" never resolves against the current directory.
TEST_P(DataDirTest, JoinsTheIdentifierToTheConfigurationFolderOrTheHome) {
    const HomeVariable home("/home/ann");
    EXPECT_EQ(application_data_dir(GetParam().config_dir), GetParam().expected);
}

const fs::path in_home = fs::path("/home/ann") / config::identifier;

INSTANTIATE_TEST_SUITE_P(
    ConfigDirs, DataDirTest,
    testing::Values(DataDirCase{"xdg", "/home/ann/.config", "/home/ann/.config/com.quillmoss.tilebay"},
                    DataDirCase{"trailing_slash", "/srv/cfg/", "/srv/cfg/com.quillmoss.tilebay"},
                    DataDirCase{"none", std::nullopt, in_home},
                    DataDirCase{"empty", fs::path{}, in_home},
                    DataDirCase{"relative", "cfg", in_home}),
    [](const auto& info) { return std::string{info.param.name}; });

// HOME is unset, empty or relative in turn, and the result must still be an absolute path.
TEST(DataDir, WithoutAUsableHomeVariableTheHomeComesFromThePasswordDatabase) {
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home ? home : "(unset)");
        const HomeVariable variable(home);
        const auto data_dir = application_data_dir(std::nullopt);
        ASSERT_TRUE(data_dir);
        EXPECT_TRUE(data_dir->is_absolute());
        EXPECT_EQ(data_dir->filename(), config::identifier);
        EXPECT_FALSE(data_dir->string().starts_with("/tmp/"));
    }
}

TEST(DataDir, AFolderOfAnotherUserIsRefused) {
    const test::TempDir dir;
    const fs::path own = dir.path() / "own";
    const fs::path foreign = dir.path() / "foreign";
    const fs::path link_to_foreign = dir.path() / "link";
    fs::create_directories(own);
    fs::create_directories(foreign);
    fs::create_directory_symlink(foreign, link_to_foreign);
    // Picks a uid that is certainly not ours: 65534, or 65533 if the test itself runs as 65534.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    if (::chown(foreign.c_str(), other, other) != 0) GTEST_SKIP() << "cannot give a folder to another user here";

    EXPECT_EQ(data_dir_problem(own), std::nullopt);
    // A folder that does not exist yet is no problem.
    EXPECT_EQ(data_dir_problem(dir.path() / "missing"), std::nullopt);
    // The link belongs to us but its target does not, so the check must follow it; the message
    // still names the link.
    for (const fs::path& refused : {foreign, link_to_foreign}) {
        SCOPED_TRACE(refused);
        const auto problem = data_dir_problem(refused);
        ASSERT_TRUE(problem);
        EXPECT_EQ(*problem, "Refusing the data folder " + refused.string() + ": it belongs to another user (uid " +
                                std::to_string(other) + ")");
    }
}

// Group write is accepted for our own group and refused for another: 0775 appears with both
// outcomes. The sticky bit in 01777 limits deleting, not creating, so it does not help.
TEST(DataDir, AFolderOthersMayWriteInIsRefused) {
    const test::TempDir dir;
    const gid_t other_group = ::getegid() == 65534 ? 65533 : 65534;
    const struct {
        const char* name;
        fs::perms mode;
        bool own_group;
        bool refused;
    } cases[] = {
        {"private", fs::perms(0700), true, false},
        {"readable by all", fs::perms(0755), true, false},
        {"writable by our own group", fs::perms(0775), true, false},
        {"writable by another group", fs::perms(0775), false, true},
        {"writable by all", fs::perms(0757), true, true},
        {"writable by all but sticky", fs::perms(01777), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / c.name;
        fs::create_directory(folder);
        // Set separately because the umask would trim the mode at creation.
        fs::permissions(folder, c.mode);
        if (!c.own_group && ::chown(folder.c_str(), ::geteuid(), other_group) != 0)
            GTEST_SKIP() << "cannot give a folder to another group here";
        const std::string refusal = ": other users may write in it";
        EXPECT_EQ(data_dir_problem(folder), c.refused ? std::optional("Refusing the data folder " + folder.string() + refusal)
                                                      : std::nullopt);
        EXPECT_EQ(backups_dir_problem(folder),
                  c.refused ? std::optional("Refusing the backup folder " + folder.string() + refusal) : std::nullopt);
    }
}

}  // namespace
}  // namespace gridlark
