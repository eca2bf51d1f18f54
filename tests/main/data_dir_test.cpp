#include "data_dir.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "config.hpp"

namespace gridlark {
namespace {

struct DataDirCase {
    const char* name;
    std::optional<std::filesystem::path> config_dir;
    std::filesystem::path expected;

    friend void PrintTo(const DataDirCase& c, std::ostream* out) { *out << c.name; }
};

class DataDirTest : public testing::TestWithParam<DataDirCase> {};

TEST_P(DataDirTest, JoinsTheIdentifierOrFallsBack) {
    EXPECT_EQ(application_data_dir(GetParam().config_dir), GetParam().expected);
}

const std::filesystem::path fallback{config::fallback_data_dir};

INSTANTIATE_TEST_SUITE_P(
    ConfigDirs, DataDirTest,
    testing::Values(DataDirCase{"xdg", "/home/ann/.config", "/home/ann/.config/com.quillmoss.tilebay"},
                    DataDirCase{"trailing_slash", "/srv/cfg/", "/srv/cfg/com.quillmoss.tilebay"},
                    DataDirCase{"none", std::nullopt, fallback},
                    DataDirCase{"empty", std::filesystem::path{}, fallback},
                    DataDirCase{"relative", "cfg", fallback}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(DataDir, FallbackIsAbsolute) { EXPECT_TRUE(fallback.is_absolute()); }

}  // namespace
}  // namespace gridlark
