// Header values with bytes outside visible ASCII. Whitespace around a value never reaches the
// check: beast drops it when it parses or sets a field, as HTTP says it is no part of the value.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "gridlark/http/auth.hpp"

namespace gridlark {
namespace {

const AuthToken token{"0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9"};

struct HeaderCase {
    const char* name;
    std::string value;
    bool authorized;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class IsAuthorized : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(IsAuthorized, ChecksTheWholeValue) {
    Request request{http::verb::get, "/api/device", 11};
    request.set(http::field::authorization, GetParam().value);
    EXPECT_EQ(is_authorized(token, request), GetParam().authorized);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsAuthorized,
    ::testing::Values(HeaderCase{"Exact", "Bearer " + token.value, true},
                      HeaderCase{"TabInside", "Bearer\t" + token.value, false},
                      HeaderCase{"ControlCharacter", "Bearer " + token.value + "\x01", false},
                      HeaderCase{"NonAsciiByte", "Bearer " + token.value + "\xc3\xa9", false},
                      HeaderCase{"TokenWithNulInside", "Bearer " + token.value.substr(0, 10) + std::string(1, '\0') +
                                                           token.value.substr(11), false}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(IsAuthorized, OnlyTheFirstHeaderCounts) {
    Request request{http::verb::get, "/api/device", 11};
    request.insert(http::field::authorization, "Bearer wrong");
    request.insert(http::field::authorization, "Bearer " + token.value);
    EXPECT_FALSE(is_authorized(token, request));
}

}  // namespace
}  // namespace gridlark
