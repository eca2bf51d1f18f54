/*
 * Tests the two text encodings that plist values use, dates and base64, directly and without a
 * document around them. Tables of pairs are checked in both directions, so each text there is both
 * what the formatter writes and something the parser accepts. Looser spellings that are only read,
 * and text that must be refused, have separate tests.
 */
#include <gtest/gtest.h>

#include "plist/base64.hpp"
#include "plist/date_text.hpp"
#include "test_support.hpp"

namespace plist {
namespace {

// Dates are compared as exact doubles. Years are counted with a year 0: "-0001" starts 63,158,400
// seconds before "0001", which is 731 days, a leap year 0 plus the 365 days of year -1. A year of
// five digits carries a plus sign, and a fraction loses its trailing zeros.
TEST(DateText, FormatsAndParses) {
    const struct {
        Date date;
        std::string_view text;
    } cases[] = {
        {test::date_at(0), "1970-01-01T00:00:00Z"},
        {test::date_at(1714558830), "2024-05-01T10:20:30Z"},
        {test::date_at(1614834367, 890'000'000), "2021-03-04T05:06:07.89Z"},
        {test::date_at(978307200, 1), "2001-01-01T00:00:00.000000001Z"},
        {test::date_at(951782400), "2000-02-29T00:00:00Z"},
        {test::date_at(-1), "1969-12-31T23:59:59Z"},
        {test::date_at(-1, 250'000'000), "1969-12-31T23:59:59.25Z"},
        {test::date_at(978307199, 750'000'000), "2000-12-31T23:59:59.75Z"},
        {test::date_at(63'113'904'000 + 978'307'200), "4001-01-01T00:00:00Z"},
        {test::date_at(-62'135'596'800), "0001-01-01T00:00:00Z"},
        {test::date_at(253'402'300'800), "+10000-01-01T00:00:00Z"},
        {test::date_at(-62'198'755'200), "-0001-01-01T00:00:00Z"},
    };
    for (const auto& [date, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(format_date(date), text);
        EXPECT_EQ(parse_date(text), date);
    }
}

TEST(DateText, ParsesOffsetsAndLongFractions) {
    // The offset is subtracted to reach UTC: 12:20:30+02:00 and 09:50:30-00:30 both mean
    // 10:20:30Z.
    EXPECT_EQ(parse_date("2024-05-01T12:20:30+02:00"), test::date_at(1714558830));
    EXPECT_EQ(parse_date("2024-05-01T09:50:30-00:30"), test::date_at(1714558830));
    // The two fractions differ by 1e-10 seconds, while doubles for dates in 2024 lie about 1.2e-7
    // apart, so both texts give the same Date.
    EXPECT_EQ(parse_date("2024-05-01T10:20:30.1234567899Z"), parse_date("2024-05-01T10:20:30.12345679Z"));
    EXPECT_EQ(parse_date("+2024-05-01T10:20:30Z"), test::date_at(1714558830));
}

TEST(DateText, RejectsOtherText) {
    // The calendar is checked, not just the digits: 1900 is no leap year, being divisible by 100
    // but not by 400, while 2000-02-29 is accepted above. Second 60 and hour 24 are refused, an
    // offset needs its colon, and a signed year still needs four digits.
    for (std::string_view text : {"", "2024-05-01", "2024-05-01T10:20:30", "2024-05-01 10:20:30Z",
                                  "2024-05-01T10:20:30.Z", "2024-05-01T24:00:00Z", "2024-02-30T00:00:00Z",
                                  "2024-05-01T10:20:60Z", "2024-05-01T10:20:30Zx", "2024-5-01T10:20:30Z",
                                  "2024-05-01T10:20:30+0200", "+999-01-01T00:00:00Z", "+99999999999-01-01T00:00:00Z",
                                  "1900-02-29T00:00:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_date(text));
    }
}

TEST(Base64, EncodesAndDecodes) {
    // The last row covers the two symbols that differ between base64 alphabets: FB FF BF splits
    // into the six-bit groups 62, 63, 62, 63, written "+/+/".
    const struct {
        Data bytes;
        std::string_view text;
    } cases[] = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes);
    }
}

TEST(Base64, ToleratesWhitespaceAndMissingPadding) {
    EXPECT_EQ(base64_decode("\tZm9v\r\n  Zm8=\n"), (Data{'f', 'o', 'o', 'f', 'o'}));
    EXPECT_EQ(base64_decode("Zm8"), (Data{'f', 'o'}));
}

TEST(Base64, RejectsOtherText) {
    // A single leftover character holds six bits, too few for a byte, so "Z" and "Zm9vZ" fail.
    // Nothing but whitespace may follow padding, which rules out "Zm=v" and two joined encodings.
    for (std::string_view text : {"Z", "Zm9vZ", "Zm-v", "Zm=v", "Zg==Zg=="}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64_decode(text));
    }
}

}  // namespace
}  // namespace plist
