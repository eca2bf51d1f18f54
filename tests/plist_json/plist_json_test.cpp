/*
 * Tests the conversion between property lists and JSON in each direction and then as a full trip.
 * JSON has fewer kinds of value, so much of what is checked is what each missing kind turns into:
 * dates and data become strings, a Uid a number, and NaN null. On the way back only the key of a
 * member can tell a date from ordinary text, which is why the tables for that direction often wrap
 * the value in an object.
 */
#include "gridlark/plist_json.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace gridlark {
namespace {

using json = nlohmann::json;
using namespace std::chrono;

// The sum is held in 64-bit nanoseconds, which reach only about 292 years either side of 1970. The
// tables therefore give dates such as the year 4001 directly as seconds since 2001.
plist::Date date_of(sys_days day, nanoseconds time_of_day) {
    return plist::Date{duration<double>(day + time_of_day - sys_days{2001y / 1 / 1}).count()};
}

const plist::Date may_first = date_of(2024y / 5 / 1, 10h + 20min + 30s);

// nlohmann::json keeps object members sorted by key, so the original order b, a is lost in JSON
// and cannot be restored on the way back.
TEST(PlistToJson, DictionaryMembersComeOutSortedAndGoBackInThatOrder) {
    const plist::Value dict = plist::Dictionary{{"b", 1}, {"a", 2}};
    const json converted = plist_to_json(dict);
    EXPECT_EQ(converted.dump(), R"({"a":2,"b":1})");

    const plist::Value back = json_to_plist_inner(converted);
    const auto& entries = back.get_if<plist::Dictionary>()->entries();
    // Stops the test before entries[0] and entries[1] are read from a shorter list.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "a");
    EXPECT_EQ(entries[1].first, "b");
}

// `name` becomes part of the GoogleTest name, so it must be unique within the table and use only
// letters, digits and underscores.
struct ToJsonCase {
    const char* name;
    plist::Value value;
    std::string json_text;
};

class PlistToJsonTable : public testing::TestWithParam<ToJsonCase> {};

// Comparing the dumped text also checks the spelling, so a real 2.0 that turned into the integer 2
// would fail.
TEST_P(PlistToJsonTable, Converts) { EXPECT_EQ(plist_to_json(GetParam().value).dump(), GetParam().json_text); }

// The 1 is made a plist::Integer before the shift, because shifting a 64-bit or narrower type by
// 64 is undefined. The result is one more than the uint64 maximum.
const plist::Integer two_to_64 = plist::Integer{1} << 64;

// Integers from the int64 minimum to the uint64 maximum keep their value, and those beyond either
// end become 0. Data becomes base64: 00 FB FF gives "APv/".
INSTANTIATE_TEST_SUITE_P(
    Kinds, PlistToJsonTable,
    testing::Values(
        ToJsonCase{"empty_array", plist::Array{}, "[]"}, ToJsonCase{"empty_dictionary", plist::Dictionary{}, "{}"},
        ToJsonCase{"boolean", true, "true"}, ToJsonCase{"data", plist::Data{0x00, 0xfb, 0xff}, R"("APv/")"},
        ToJsonCase{"date", may_first, R"("2024-05-01T10:20:30Z")"},
        ToJsonCase{"date_with_fraction", date_of(2024y / 5 / 1, 10h + 20min + 30s + 500ms), R"("2024-05-01T10:20:30.5Z")"},
        ToJsonCase{"date_far_in_the_future", plist::Date{63'113'904'000.0}, R"("4001-01-01T00:00:00Z")"},
        ToJsonCase{"date_before_the_year_one", plist::Date{-63'177'062'400.0}, R"("-0001-01-01T00:00:00Z")"},
        ToJsonCase{"whole_real_stays_real", 2.0, "2.0"},
        ToJsonCase{"nan", std::numeric_limits<double>::quiet_NaN(), "null"},
        ToJsonCase{"infinity", -std::numeric_limits<double>::infinity(), "null"},
        ToJsonCase{"negative", plist::Integer{-1}, "-1"},
        ToJsonCase{"int64_min", plist::Integer{std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
        ToJsonCase{"uint64_max", plist::Integer{std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
        ToJsonCase{"above_uint64", plist::Value{two_to_64}, "0"},
        ToJsonCase{"below_int64", plist::Value{-two_to_64}, "0"}, ToJsonCase{"uid", plist::Uid{7}, "7"},
        ToJsonCase{"string", "héllo", R"("héllo")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlistToJson, NumbersKeepTheirForm) {
    EXPECT_TRUE(plist_to_json(plist::Integer{std::numeric_limits<std::uint64_t>::max()}).is_number_unsigned());
    EXPECT_TRUE(plist_to_json(plist::Integer{-5}).is_number_integer());
    // is_number_integer is also true for unsigned numbers, so this second check is what shows that
    // -5 is held as signed.
    EXPECT_FALSE(plist_to_json(plist::Integer{-5}).is_number_unsigned());
    EXPECT_TRUE(plist_to_json(2.0).is_number_float());
    EXPECT_TRUE(plist_to_json(plist::Uid{3}).is_number_unsigned());
}

// An object in `json_text` must have exactly one member, and `expected` is then the value of that
// member, not the dictionary around it.
struct ToPlistCase {
    const char* name;
    std::string json_text;  // an object {"<key>": value} or a bare value
    plist::Value expected;  // the converted value (under the key when the input is an object)
};

class JsonToPlistTable : public testing::TestWithParam<ToPlistCase> {};

TEST_P(JsonToPlistTable, Converts) {
    const json input = json::parse(GetParam().json_text);
    const plist::Value converted = json_to_plist_inner(input);
    // The key has to be part of the input because it decides whether a string is read as a date.
    // The dictionary and its size are asserted first, so that entries()[0] exists.
    if (input.is_object()) {
        const auto* dict = converted.get_if<plist::Dictionary>();
        ASSERT_NE(dict, nullptr);
        ASSERT_EQ(dict->size(), 1u);
        EXPECT_EQ(dict->entries()[0].second, GetParam().expected);
    } else {
        EXPECT_EQ(converted, GetParam().expected);
    }
}

// Text becomes a Date only directly under created_at, expires_at or iconModDate, and only when it
// is a valid date with a T and a final Z. Anything else stays a string, even "+00:00", which
// parse_date itself would accept as an offset. A key does not reach into a nested object or affect
// its members. Numbers follow their spelling: 2 is an integer and 2.0 a real.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JsonToPlistTable,
    testing::Values(
        ToPlistCase{"null_is_empty_string", "null", plist::Value{std::string{}}},
        ToPlistCase{"null_member_is_empty_string", R"({"a": null})", plist::Value{std::string{}}},
        ToPlistCase{"boolean", "false", false},
        ToPlistCase{"unsigned_max", "18446744073709551615", plist::Integer{std::numeric_limits<std::uint64_t>::max()}},
        ToPlistCase{"negative", "-9223372036854775808", plist::Integer{std::numeric_limits<std::int64_t>::min()}},
        ToPlistCase{"whole_number_is_integer", "2", plist::Integer{2}}, ToPlistCase{"fraction_is_real", "2.0", 2.0},
        ToPlistCase{"empty_array", "[]", plist::Array{}}, ToPlistCase{"empty_object", R"({"a": {}})", plist::Dictionary{}},
        ToPlistCase{"date_under_created_at", R"({"created_at": "2024-05-01T10:20:30Z"})", may_first},
        ToPlistCase{"date_under_expires_at", R"({"expires_at": "2024-05-01T10:20:30Z"})", may_first},
        ToPlistCase{"date_under_icon_mod_date", R"({"iconModDate": "2024-05-01T10:20:30.5Z"})",
                    date_of(2024y / 5 / 1, 10h + 20min + 30s + 500ms)},
        ToPlistCase{"date_with_a_five_digit_year", R"({"expires_at": "+10000-01-01T00:00:00Z"})",
                    plist::Date{252'423'993'600.0}},
        ToPlistCase{"date_text_under_other_key", R"({"modified": "2024-05-01T10:20:30Z"})", "2024-05-01T10:20:30Z"},
        ToPlistCase{"date_text_at_top_level", R"("2024-05-01T10:20:30Z")", "2024-05-01T10:20:30Z"},
        ToPlistCase{"date_text_in_array", R"(["2024-05-01T10:20:30Z"])", plist::Array{"2024-05-01T10:20:30Z"}},
        ToPlistCase{"space_instead_of_t", R"({"created_at": "2024-05-01 10:20:30Z"})", "2024-05-01 10:20:30Z"},
        ToPlistCase{"nineteen_bytes", R"({"created_at": "2024-05-01T1:20:30Z"})", "2024-05-01T1:20:30Z"},
        ToPlistCase{"offset_instead_of_z", R"({"created_at": "2024-05-01T10:20:30+00:00"})", "2024-05-01T10:20:30+00:00"},
        ToPlistCase{"invalid_date_kept", R"({"created_at": "2024-13-01T10:20:30Z"})", "2024-13-01T10:20:30Z"},
        ToPlistCase{"nested_key_applies_to_own_member", R"({"iconModDate": {"x": "2024-05-01T10:20:30Z"}})",
                    plist::Dictionary{{"x", "2024-05-01T10:20:30Z"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlistJsonRoundTrip, KeepsWhatJsonCanHold) {
    struct Case {
        plist::Value phone;
        plist::Value back;
    };
    // Where the two columns differ, the trip loses the kind. A date under "other" returns as text,
    // data as its base64 string, a Uid as an integer, and NaN passes through null to an empty
    // string.
    const Case cases[] = {
        {plist::Dictionary{{"iconModDate", may_first}}, plist::Dictionary{{"iconModDate", may_first}}},
        {plist::Dictionary{{"other", may_first}}, plist::Dictionary{{"other", "2024-05-01T10:20:30Z"}}},
        {plist::Data{1, 2, 3}, "AQID"},
        {plist::Uid{42}, plist::Integer{42}},
        {plist::Integer{std::numeric_limits<std::uint64_t>::max()}, plist::Integer{std::numeric_limits<std::uint64_t>::max()}},
        {std::numeric_limits<double>::quiet_NaN(), std::string{}},
        {plist::Array{plist::Array{}, plist::Dictionary{}}, plist::Array{plist::Array{}, plist::Dictionary{}}},
    };
    for (const auto& c : cases) {
        // Through text, as the page sends it back.
        const json sent_back = json::parse(plist_to_json(c.phone).dump());
        EXPECT_EQ(json_to_plist_inner(sent_back), c.back) << sent_back.dump();
    }
}

}  // namespace
}  // namespace gridlark
