/*
 * Checks the sentence that names the first text, key or number in a layout which cannot be sent to
 * the phone, or that there is none. Two functions work together: one scans the raw JSON text for
 * integers too wide for 64 bits and returns their JSON pointers, the other walks the parsed layout
 * with that set at hand. The text is needed because parsing turns such an integer into a
 * floating-point number and its digits are lost.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gridlark/api/unsendable_layout.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

// The empty base means that the text is the layout itself, so the pointers found in it match those
// of the parsed value. Both arguments must come from the same text.
std::optional<std::string> reason_for(const std::string& raw_text) {
    return unsendable_layout_reason(json::parse(raw_text), integers_beyond_64_bits(raw_text, ""));
}

// The pointer is not quoted. For a problem at the root it is empty, which leaves two spaces in a
// row in the message.
std::string text_problem(const char* pointer, const char* code_point) {
    return std::string("Text at ") + pointer + " contains " + code_point + ", which the phone cannot receive";
}

TEST(UnsendableLayout, XmlCharactersPassOthersAreNamed) {
    // The doubled backslashes leave the escape for the JSON parser to decode. The values sit at
    // the edges of the ranges XML allows: U+D7FF and U+E000 enclose the surrogates, and the two
    // pairs stand for U+10000 and U+10FFFF.
    const char* allowed[] = {"\\t", "\\n", "\\r", " ", "\\u007f", "\\ud7ff", "\\ue000", "\\ufffd", "\\ud800\\udc00",
                             "\\udbff\\udfff"};
    for (const char* c : allowed) {
        SCOPED_TRACE(c);
        EXPECT_EQ(reason_for(std::string(R"([[], [{"displayName": "a)") + c + R"(b"}]])"), std::nullopt);
    }
    // These are the neighbours just outside the allowed ranges, such as U+0008 before the tab and
    // U+001F before the space.
    const std::pair<const char*, const char*> refused[] = {
        {"\\u0000", "U+0000"}, {"\\u0001", "U+0001"}, {"\\u0008", "U+0008"}, {"\\u000b", "U+000B"},
        {"\\u000c", "U+000C"}, {"\\u000e", "U+000E"}, {"\\u001f", "U+001F"}, {"\\ufffe", "U+FFFE"},
        {"\\uffff", "U+FFFF"},
    };
    for (const auto& [c, name] : refused) {
        SCOPED_TRACE(c);
        EXPECT_EQ(reason_for(std::string(R"([[], [{"displayName": "a)") + c + R"(b"}]])"),
                  text_problem("/1/0/displayName", name));
    }
}

TEST(UnsendableLayout, NamesTheFirstProblemWhereItIs) {
    // A bad key is reported at the object that holds it, since the key itself cannot be shown.
    // Parsed members are sorted, so "a" is visited before "b" although it is written second. In
    // pointers a slash in a key becomes ~1 and a tilde ~0, so a/b~c reads a~1b~0c.
    const std::pair<const char*, const char*> cases[] = {
        {R"([[{"list\u001f": []}]])", "A key at /0/0 contains U+001F, which the phone cannot receive"},
        // Members in key order, each key before its value.
        {R"([[{"b": "\u0003", "a": {"\u0004": 1}}]])", "A key at /0/0/a contains U+0004, which the phone cannot receive"},
        {R"([{"\u0005": "\u0006"}])", "A key at /0 contains U+0005, which the phone cannot receive"},
        {R"(["ok", ["\u0008"], "\u000b"])", "Text at /1/0 contains U+0008, which the phone cannot receive"},
        {R"([{"a/b~c": ["x\u0007"]}])", "Text at /0/a~1b~0c/0 contains U+0007, which the phone cannot receive"},
        {R"([{"a": 18446744073709551616, "b": "\u0001"}])", "Number at /0/a cannot be sent to the phone exactly"},
        {R"("\u0002")", "Text at  contains U+0002, which the phone cannot receive"},
    };
    for (const auto& [raw, reason] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(reason_for(raw), reason);
    }
}

TEST(UnsendableLayout, NumbersBeyondTheIntegersOfAPropertyListAreNamed) {
    // The first case holds both ends of the range, 2^64-1 and -2^63; one step beyond either is
    // refused. Numbers with a fraction or an exponent, such as 1e20, are floating-point anyway and
    // pass however large they are.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"[18446744073709551615, -9223372036854775808, 0, -1, 1.5, 2.0, 1e20, 1E300, -0.0, 5e-324, 1.7976931348623157e308]",
         std::nullopt},
        {R"([[{"n": 18446744073709551616}]])", "Number at /0/0/n cannot be sent to the phone exactly"},
        {"[1, -9223372036854775809]", "Number at /1 cannot be sent to the phone exactly"},
        {"[[], [123456789012345678901234567890]]", "Number at /1/0 cannot be sent to the phone exactly"},
        // Of repeated members the last one counts, as it does for the parsed layout.
        {R"([{"n": 18446744073709551616, "n": 1}])", std::nullopt},
        {R"([{"n": {"m": 18446744073709551616}, "n": 2.5}])", std::nullopt},
        {R"([{"n": 1, "n": 18446744073709551616}])", "Number at /0/n cannot be sent to the phone exactly"},
        // Forgetting a repeated member forgets nothing of a member whose name it begins.
        {R"([{"n": {"m": 18446744073709551616}, "nx": 18446744073709551616, "n": 2}])",
         "Number at /0/nx cannot be sent to the phone exactly"},
        // Indexes go on counting after lists and objects.
        {R"([[1], {"a": [[]]}, [], 18446744073709551616])", "Number at /3 cannot be sent to the phone exactly"},
    };
    for (const auto& [raw, reason] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(reason_for(raw), reason);
    }
}

TEST(UnsendableLayout, WideIntegersAreFoundBelowTheirBaseOnly) {
    const std::string body =
        R"({"other": 99999999999999999999, "raw": [1, 18446744073709551616, {"a/b": -9223372036854775809}],)"
        R"( "rawer": [18446744073709551616]})";
    // Pointers are relative to the base, so /raw/1 becomes /1. "rawer" begins with the same
    // letters but is another member and must not be taken for part of "raw".
    EXPECT_EQ(integers_beyond_64_bits(body, "/raw"), (std::set<std::string>{"/1", "/2/a~1b"}));
    EXPECT_EQ(integers_beyond_64_bits(body, ""), (std::set<std::string>{"/other", "/raw/1", "/raw/2/a~1b", "/rawer/0"}));
}

}  // namespace
}  // namespace gridlark
