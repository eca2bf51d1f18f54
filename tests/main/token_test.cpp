/*
 * Checks hex_token against byte arrays whose text is known, and make_api_token by the length,
 * alphabet and distinctness of its results, since its output has no fixed value to compare with.
 */
#include "token.hpp"

#include <ostream>
#include <set>

#include <gtest/gtest.h>

namespace gridlark {
namespace {

bool is_lowercase_hex_token(const std::string& token) {
    return token.size() == 64 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

struct HexCase {
    unsigned char repeated;
    const char* digits;

    // GoogleTest finds this friend by argument type and uses it to describe the case in its
    // output.
    friend void PrintTo(const HexCase& c, std::ostream* out) { *out << "byte " << c.digits; }
};

class HexTokenTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexTokenTest, EveryByteBecomesTwoDigits) {
    std::array<unsigned char, api_token_bytes> bytes{};
    bytes.fill(GetParam().repeated);
    std::string expected;
    for (std::size_t i = 0; i < api_token_bytes; ++i) expected += GetParam().digits;
    EXPECT_EQ(hex_token(bytes), expected);
}

// 0x00, 0x0a and 0x0f catch a dropped leading zero, 0x10 swapped digits, and 0xab and 0xff
// uppercase letters.
INSTANTIATE_TEST_SUITE_P(Bytes, HexTokenTest,
                         testing::Values(HexCase{0x00, "00"}, HexCase{0x0a, "0a"}, HexCase{0x0f, "0f"},
                                         HexCase{0x10, "10"}, HexCase{0xab, "ab"}, HexCase{0xff, "ff"}));

TEST(HexToken, KeepsByteOrder) {
    std::array<unsigned char, api_token_bytes> bytes{};
    // The bytes 0, 8, 16 up to 31 * 8 = 248 all differ, so a reordering shows, which a repeated
    // byte would hide.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 8);
    EXPECT_EQ(hex_token(bytes), "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8");
}

TEST(ApiToken, IsSixtyFourLowercaseHexDigits) {
    const auto token = make_api_token();
    ASSERT_TRUE(token.has_value());
    EXPECT_TRUE(is_lowercase_hex_token(*token)) << *token;
}

TEST(ApiToken, IsFreshEveryTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto token = make_api_token();
        ASSERT_TRUE(token.has_value());
        EXPECT_TRUE(seen.insert(*token).second) << "repeated token " << *token;
    }
}

}  // namespace
}  // namespace gridlark
