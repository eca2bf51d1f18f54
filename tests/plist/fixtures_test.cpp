// Documents written by CPython's plistlib (fixtures/make_fixtures.py), an implementation independent of ours.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace plist {
namespace {

// Returns a value, so it cannot use ASSERT, which needs a void function. A file that is missing or
// cannot be read is recorded as a failure, and the test goes on with a default Value.
Value fixture(const std::string& name) {
    const auto bytes = test::read_fixture(name);
    EXPECT_FALSE(bytes.empty()) << name;
    auto result = read(bytes);
    // The message is streamed only on failure, since a successful result has no error to ask for.
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error().message);
    return result ? std::move(*result) : Value{};
}

Data every_byte() {
    Data bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// The scalars fixture in key order; "not_a_number" is checked apart since NaN equals nothing.
Dictionary expected_scalars() {
    // The order is part of the expectation, as expect_scalars compares position by position. The
    // integers sit at the edges of the widths: 4294967295 is the last to fit 32 bits, 4294967296
    // the first that does not. The dates are Unix seconds: 1714558830 is 2024-05-01T10:20:30Z, and
    // 631249445 is 1990-01-02T03:04:05Z, which is negative when counted from 2001.
    return Dictionary{
        {"minus_one", Value(Integer{-1})},
        {"int64_min", Value(std::numeric_limits<std::int64_t>::min())},
        {"int64_max", Value(std::numeric_limits<std::int64_t>::max())},
        {"uint64_max", Value(std::numeric_limits<std::uint64_t>::max())},
        {"zero", Value(0)},
        {"u8_max", Value(255)},
        {"u16_max", Value(65535)},
        {"u32_max", Value(Integer{4294967295LL})},
        {"u32_past", Value(Integer{4294967296LL})},
        {"half", Value(1.5)},
        {"negative_zero", Value(-0.0)},
        {"huge", Value(1e300)},
        {"tiny", Value(5e-324)},
        {"infinity", Value(std::numeric_limits<double>::infinity())},
        {"minus_infinity", Value(-std::numeric_limits<double>::infinity())},
        {"not_a_number", Value(std::numeric_limits<double>::quiet_NaN())},
        {"yes", Value(true)},
        {"no", Value(false)},
        {"ascii", Value("home screen")},
        {"markup", Value("<a & b> \"q\"")},
        {"accented", Value("Caf\xC3\xA9")},
        {"cjk", Value("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E")},
        {"emoji", Value("\xF0\x9F\x91\x8D ok")},
        {"empty", Value("")},
        {"bytes", Value(every_byte())},
        {"no_bytes", Value(Data{})},
        {"date", Value(test::date_at(1714558830))},
        {"before_2001", Value(test::date_at(631249445))},
        {"nested", Value(Array{Value(Array{}), Value(Dictionary{}),
                               Value(Array{Value(1), Value(Array{Value(2), Value(Array{Value(3)})})})})},
    };
}

void expect_scalars(const Value& value) {
    const Dictionary* dictionary = value.get_if<Dictionary>();
    ASSERT_NE(dictionary, nullptr);
    const Dictionary expected = expected_scalars();
    // The loop below indexes both lists with one counter, so the sizes have to match first.
    ASSERT_EQ(dictionary->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [key, actual] = dictionary->entries()[i];
        SCOPED_TRACE(key);
        EXPECT_EQ(key, expected.entries()[i].first);
        if (key == "not_a_number") EXPECT_TRUE(std::isnan(*actual.get_if<double>()));
        else EXPECT_EQ(actual, expected.entries()[i].second);
    }
    // -0.0 == 0.0, so the sign is checked on its own.
    EXPECT_TRUE(std::signbit(*dictionary->find("negative_zero")->get_if<double>()));
}

// Both forms go through the same expectations, so a difference between the XML and the binary
// reader shows up in one of the two tests.
TEST(Fixtures, ScalarsAsXml) { expect_scalars(fixture("scalars.xml")); }

TEST(Fixtures, ScalarsAsBinary) { expect_scalars(fixture("scalars.bplist")); }

TEST(Fixtures, IconStateReadsTheSameInBothForms) {
    const Value xml = fixture("icon_state.xml");
    EXPECT_EQ(fixture("icon_state.bplist"), xml);
    // Goes to the second entry of the outer array, then to its second item, a folder, and takes
    // its iconLists. Checking the content as well matters because equality alone would hold if
    // both readers lost the same data.
    const Value* folder = xml.get_if<Array>()->at(1).get_if<Array>()->at(1).get_if<Dictionary>()->find("iconLists");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->get_if<Array>()->at(0), Value(Array{Value(Dictionary{
                                                  {"bundleIdentifier", Value("com.apple.calculator")},
                                                  {"displayName", Value("Calculator")}})}));
}

TEST(Fixtures, BinaryDateKeepsItsFraction) {
    // Counted from 2001 this is 636527167.89 seconds, where neighbouring doubles are about 119 ns
    // apart, so the file cannot hold the fraction to the exact nanosecond.
    EXPECT_EQ(fixture("fractional_date.bplist"),
              Value(Dictionary{{"iconModDate", Value(test::date_at(1614834367, 890'000'000))}}));
}

TEST(Fixtures, BinaryUids) {
    // 70000 is above 65535, so it does not fit in two bytes and covers a wider UID than the other
    // two.
    EXPECT_EQ(fixture("uid.bplist"),
              Value(Dictionary{{"small", Value(Uid{1})}, {"wide", Value(Uid{70000})}, {"zero", Value(Uid{0})}}));
}

// Our writers' output read back by our reader must match what plistlib's files say.
TEST(Fixtures, OurWritersAgreeWithPlistlib) {
    // The reader is checked against plistlib's files above, so a mismatch here points to the
    // writers.
    const Value icon_state = fixture("icon_state.bplist");
    EXPECT_EQ(*read(test::bytes_of(write_xml(icon_state))), icon_state);
    EXPECT_EQ(*read(test::bytes_of(write_binary(icon_state))), icon_state);
}

}  // namespace
}  // namespace plist
