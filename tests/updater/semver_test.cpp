/*
 * Checks how versions are parsed and ordered, comparing neighbours in an ascending list, pairs
 * that count as equal, and texts that must not parse.
 */
#include "gridlark/updater/semver.hpp"

#include <gtest/gtest.h>

namespace gridlark::updater {
namespace {

SemVer v(const char* text) {
    auto parsed = SemVer::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(SemVer{});
}

TEST(SemVer, OrdersByPrecedence) {
    // Each version is lower than the next one.
    const char* ascending[] = {
        "0.6.9",
        "0.7.0-alpha",
        "0.7.0-alpha.1",
        "0.7.0-alpha.beta",
        "0.7.0-beta",
        "0.7.0-beta.2",
        "0.7.0-beta.11",
        "0.7.0-rc.1",
        "0.7.0",
        "0.7.1",
        "0.10.0",
        "1.0.0",
        "2.0.0",
        "10.0.0",
        "18446744073709551615.0.0",
    };
    // Neighbours suffice for an order that is transitive. "beta.2" before "beta.11" shows that
    // numeric parts are compared as numbers, since as text "11" would come first.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    }
}

TEST(SemVer, IgnoresBuildMetadataAndLeadingV) {
    EXPECT_EQ(v("0.7.0+build.5"), v("0.7.0"));
    EXPECT_EQ(v("v0.7.0"), v("0.7.0"));
    EXPECT_EQ(v("1.0.0-rc.1+x"), v("1.0.0-rc.1"));
}

// 18446744073709551616 is 2^64, one more than the largest value accepted in the list above; it
// must be refused, not wrapped round to 0.
TEST(SemVer, RejectsMalformedVersions) {
    for (const char* text : {"", "0.7", "0.7.0.1", "07.0.0", "0.07.0", "a.b.c", "0.7.0-", "0.7.0-01", "0.7.0-a..b",
                             "0.7.0+", "0.7.0-a_b", " 0.7.0", "-1.0.0", "18446744073709551616.0.0", "0.7.x"}) {
        EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace gridlark::updater
