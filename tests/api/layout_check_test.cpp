// SPDX-License-Identifier: GPL-3.0-or-later
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gridlark/api/layout_check.hpp"
#include "gridlark/api/unsendable_layout.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

// The table the editor page's check runs too (tests/layout_checks/README.md).
TEST(LayoutCheck, ReportsEveryCaseOfTheSharedTableInThePagesWords) {
    std::ifstream file(LAYOUT_CHECK_CASES);
    ASSERT_TRUE(file) << LAYOUT_CHECK_CASES;
    const json cases = json::parse(file);
    // Without this an empty table would skip the loop and pass.
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        // The row must first have the shape of a layout, so that layout_problems is asked about
        // content only. A row that fails here ends the whole test, not just its own turn.
        ASSERT_EQ(layout_shape_problem(c.at("raw")), std::nullopt);
        EXPECT_EQ(layout_problems(c.at("raw")), c.at("problems").get<std::vector<std::string>>());
    }
}

TEST(LayoutCheck, ChecksACopyAndLeavesTheLayoutAsItWas) {
    const json raw = json::parse(R"([[1,2,3,4,5,6], [{"listType":"folder","iconLists":[]}], []])");
    // Copying a json value copies everything inside it, so the comparison below would show a
    // change at any depth.
    const json before = raw;
    EXPECT_EQ(layout_problems(raw).size(), 3u);
    EXPECT_EQ(raw, before);
}

TEST(LayoutCheck, TextThePhoneCannotReceiveIsReportedInTheServersWords) {
    // The explicit length 5 keeps the NUL inside the text; without it the string would end after
    // "Ma" and there would be nothing to report.
    const json raw = json::array({json::array(), json::array({json{{"displayName", std::string("Ma\0ps", 5)}}})});
    const auto reason = unsendable_layout_reason(raw);
    ASSERT_TRUE(reason);
    const auto problems = layout_problems(raw);
    ASSERT_FALSE(problems.empty());
    // The reason comes last, after whatever else the check finds in this layout.
    EXPECT_EQ(problems.back(), std::string(*reason));
}

TEST(LayoutCheck, ReadsALayoutFileOrNamesThePlaceItGoesWrong) {
    // Well-formed JSON, 600 lists deep, so the row fails on the limit of 512 and not on syntax.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // A problem starts with the path of the faulty place in the text as given: the second entry of
    // the first page is /1/1 in a bare list, since index 0 is the dock, while inside an object the
    // path begins with /raw. The dock and pages members may be missing, but pages that disagree
    // with raw are refused.
    const struct {
        std::string text;
        std::string problem;  // empty when the text is a layout
    } cases[] = {
        {R"([[], [{"bundleIdentifier":"a"}]])", ""},
        {R"({"dock":[],"pages":[[{"bundleIdentifier":"a"}]],"raw":[[],[{"bundleIdentifier":"a"}]]})", ""},
        {R"({"raw":[[]]})", ""},
        {"[[],", "not JSON: parse error at line 1, column 5"},
        {"", "not JSON: parse error at line 1, column 1"},
        {deep, "nested deeper than 512 levels"},
        {"{}", "/: expected the layout (an object with \"raw\")"},
        {"[]", "/: expected a list of the dock and the pages, found an empty list"},
        {"42", "/: expected a list of the dock and the pages, found a number"},
        {R"([[], {"a":1}])", "/1: expected a list of page items, found an object"},
        {R"([[], [{"bundleIdentifier":"a"}, 7]])", "/1/1: expected an app, folder or widget (an object) or a text, found a number"},
        {R"({"raw":[[], [null]]})", "/raw/1/0: expected an app, folder or widget (an object) or a text, found null"},
        {R"({"dock":[],"pages":[["edited"]],"raw":[[],[]]})", "/pages: differs from /raw, which holds the layout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const auto raw = layout_from_text(c.text);
        if (c.problem.empty()) {
            ASSERT_TRUE(raw) << raw.error();
            // Both accepted forms, the bare list and the object with raw, come back as the bare
            // list.
            EXPECT_TRUE(raw->is_array());
        } else {
            ASSERT_FALSE(raw);
            // Only the beginning is compared, as a parse error may go on with the parser's own
            // wording.
            EXPECT_TRUE(raw.error().starts_with(c.problem)) << raw.error();
        }
    }
}

}  // namespace
}  // namespace gridlark
