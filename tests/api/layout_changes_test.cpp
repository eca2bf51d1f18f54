/*
 * Runs describe_layout_changes on the base and other layout of each row in a JSON table and
 * compares the lines it returns, order included; a table that is absent or empty fails the test,
 * so it cannot pass unchecked.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gridlark/api/layout_changes.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

// The table the editor page's summary runs too (tests/layout_changes/README.md).
TEST(LayoutChanges, DescribesEveryCaseOfTheSharedTableInThePagesWords) {
    std::ifstream file(LAYOUT_CHANGE_CASES);
    ASSERT_TRUE(file) << LAYOUT_CHANGE_CASES;
    const json cases = json::parse(file);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        EXPECT_EQ(describe_layout_changes(c.at("base"), c.at("other")), c.at("lines").get<std::vector<std::string>>());
    }
}

}  // namespace
}  // namespace gridlark
