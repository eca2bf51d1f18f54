/*
 * Checks that what the plist writers produce comes back from the readers as an equal Value. One
 * list of sample values goes through both the XML and the binary form, so a value added there is
 * tested in both. Integers wider than 64 bits, NaN and a document large enough to widen the binary
 * offsets have tests of their own, because they need another comparison, another form or a look at
 * the written bytes.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace plist {
namespace {

using test::bytes_of;

// The integers step over storage widths: 255 is the last to fit one byte, 256 needs two, 65536
// more than two and 4294967296 more than four. The 300-character string and the 256 bytes of data
// have lengths that one byte cannot hold.
std::vector<Value> sample_values() {
    Data all_bytes(256);
    for (std::size_t i = 0; i < all_bytes.size(); ++i) all_bytes[i] = static_cast<std::uint8_t>(i);
    std::string long_text(300, 'x');
    return {
        Value(Integer{-1}),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(std::numeric_limits<std::uint64_t>::max()),
        Value(Integer{0}),
        Value(Integer{255}),
        Value(Integer{256}),
        Value(Integer{65536}),
        Value(Integer{4294967296LL}),
        Value(0.1),
        Value(-0.0),
        Value(1e300),
        Value(5e-324),
        Value(std::numeric_limits<double>::infinity()),
        Value(true),
        Value(""),
        Value(long_text),
        Value("tab\tline\nreturn\rbell\x07 <&> \"quotes\" 'single'"),
        Value("Café 日本語 👍🏽"),
        Value(all_bytes),
        Value(Data{}),
        Value(test::date_at(1714558830)),
        Value(test::date_at(1614834367, 890'000'000)),
        Value(test::date_at(978'307'200, 1)),
        Value(test::date_at(-1'000'000'000, 500'000'000)),
        Value(Uid{0}),
        Value(Uid{std::numeric_limits<std::uint64_t>::max()}),
        Value(Array{}),
        Value(Dictionary{}),
        Value(Dictionary{{"z", Value(1)}, {"a", Value(Array{Value("z"), Value("z")})}, {"m", Value(Dictionary{})}}),
    };
}

TEST(RoundTrip, XmlKeepsEveryValue) {
    for (const Value& value : sample_values()) {
        const std::string xml = write_xml(value);
        SCOPED_TRACE(xml);
        const auto result = read_xml(bytes_of(xml));
        // A failed result holds an error instead of a value, so the test must stop here before
        // *result is read.
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, value);
    }
}

TEST(RoundTrip, BinaryKeepsEveryValue) {
    for (const Value& value : sample_values()) {
        SCOPED_TRACE(write_xml(value));
        const std::string binary = write_binary(value);
        const auto result = read_binary(bytes_of(binary));
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, value);
    }
}

// Only the binary form is tried, since the XML reader refuses integers above the uint64 maximum or
// below the int64 minimum. Three times 2^64 - 1 lies outside that range with either sign.
TEST(RoundTrip, BinaryKeepsIntegersBeyondSixtyFourBits) {
    const Integer beyond = static_cast<Integer>(std::numeric_limits<std::uint64_t>::max()) * 3;
    for (const Integer number : {beyond, -beyond}) {
        const std::string binary = write_binary(Value(number));
        EXPECT_EQ(*read_binary(bytes_of(binary)), Value(number));
    }
}

TEST(RoundTrip, NotANumberSurvivesBothForms) {
    // NaN is unequal even to itself, so the double is taken out and tested with isnan instead of
    // comparing whole values.
    const Value value(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(*read(bytes_of(write_xml(value)))->get_if<double>()));
    EXPECT_TRUE(std::isnan(*read(bytes_of(write_binary(value)))->get_if<double>()));
}

// Wide documents need wider offsets and references than one byte.
TEST(RoundTrip, LargeDocumentUsesWideReferences) {
    Array pages;
    for (int page = 0; page < 40; ++page) {
        Array icons;
        for (int icon = 0; icon < 30; ++icon)
            icons.emplace_back(Dictionary{{"bundleIdentifier", Value("com.example.app" + std::to_string(page * 30 + icon))},
                                          {"iconModDate", Value(test::date_at(1700000000 + icon))},
                                          {"icon", Value(Data(100, static_cast<std::uint8_t>(icon)))}});
        pages.emplace_back(std::move(icons));
    }
    // The 40 pages of 30 icons hold 1200 data blocks of 100 bytes. Written out one by one they
    // take 120,000 bytes, more than two-byte offsets can reach (65,535) and well within three.
    const Value value(std::move(pages));
    const std::string binary = write_binary(value);
    // A binary plist ends in a 32-byte trailer with these two sizes at its bytes 6 and 7, which
    // are 26 and 25 bytes from the end. The 1200 distinct identifiers alone are too many for
    // one-byte references.
    EXPECT_EQ(static_cast<unsigned char>(binary[binary.size() - 26]), 3u);  // offset size
    EXPECT_EQ(static_cast<unsigned char>(binary[binary.size() - 25]), 2u);  // reference size
    EXPECT_EQ(*read_binary(bytes_of(binary)), value);
    EXPECT_EQ(*read_xml(bytes_of(write_xml(value))), value);
}

}  // namespace
}  // namespace plist
