/*
 * Checks how serve_static turns a request target into an answer and how media_type_for picks a
 * content type. The lookups run against small tables built here, so the results do not depend on
 * the real frontend files. Two parameterized suites carry most cases, each a row of input and
 * expected output; a single test covers a table without index.html.
 */
#include <array>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "gridlark/http/static_files.hpp"

namespace gridlark {
namespace {

// A small fixture table shows what the compiled-in files cannot.
constexpr std::array<StaticAsset, 3> fixture{{
    {"IMG.PNG", "png bytes"},
    {"fonts/dm-sans.woff2", "font bytes"},
    {"index.html", "<p>page</p>"},
}};

struct FixtureCase {
    const char* name;
    std::string target;
    std::string body;
    std::string content_type;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class ServeFrontendFixture : public ::testing::TestWithParam<FixtureCase> {};

// The view points into the response's own body, so use it only while the response lives; a
// temporary lasts until the end of the full expression.
std::string_view body_of(const StaticResponse& response) { return {response.body().data(), response.body().size()}; }

TEST_P(ServeFrontendFixture, FindsTheEntry) {
    const FixtureCase& c = GetParam();
    const StaticResponse answer = serve_static(fixture, c.target);
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_EQ(body_of(answer), c.body);
    EXPECT_EQ(answer[http::field::content_type], c.content_type);
}

// Only the extension ignores case: /IMG.PNG is served as image/png, while /img.png matches no
// entry and gets index.html with status 200.
INSTANTIATE_TEST_SUITE_P(
    Table, ServeFrontendFixture,
    ::testing::Values(FixtureCase{"ExtensionCaseInsensitive", "/IMG.PNG", "png bytes", "image/png"},
                      FixtureCase{"Subfolder", "/fonts/dm-sans.woff2", "font bytes", "font/woff2"},
                      FixtureCase{"BackslashIsSlash", "/fonts\\dm-sans.woff2", "font bytes", "font/woff2"},
                      FixtureCase{"UnknownGetsIndex", "/img.png", "<p>page</p>", "text/html"}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(ServeFrontend, WithoutIndexUnknownNamesAre404) {
    // With no index.html to fall back on, an unknown name has to give 404 and an empty body.
    const std::array<StaticAsset, 1> no_index{{{"app.js", "js"}}};
    const StaticResponse answer = serve_static(no_index, "/other.js");
    EXPECT_EQ(answer.result(), http::status::not_found);
    EXPECT_EQ(body_of(answer), "");
    EXPECT_EQ(body_of(serve_static(no_index, "/app.js")), "js");
}

struct MediaTypeCase {
    std::string name;
    std::string media_type;
};

void PrintTo(const MediaTypeCase& c, std::ostream* os) { *os << c.name; }

class MediaTypeFor : public ::testing::TestWithParam<MediaTypeCase> {};

TEST_P(MediaTypeFor, UsesTheLastSegmentsExtension) {
    EXPECT_EQ(media_type_for(GetParam().name), GetParam().media_type);
}

// Only what follows the last dot of the last segment counts: archive.tar.gz goes by gz, and
// dir.css/file has no extension. A missing, empty or unknown extension gives
// application/octet-stream.
INSTANTIATE_TEST_SUITE_P(Table, MediaTypeFor,
                         ::testing::Values(MediaTypeCase{"a.js", "text/javascript"},
                                           MediaTypeCase{"a.html", "text/html"},
                                           MediaTypeCase{"a.htm", "text/html"},
                                           MediaTypeCase{"a.css", "text/css"},
                                           MediaTypeCase{"a.svg", "image/svg+xml"},
                                           MediaTypeCase{"a.png", "image/png"},
                                           MediaTypeCase{"a.json", "application/json"},
                                           MediaTypeCase{"favicon.ico", "image/x-icon"},
                                           MediaTypeCase{"A.Js", "text/javascript"},
                                           MediaTypeCase{"archive.tar.gz", "application/gzip"},
                                           MediaTypeCase{"README", "application/octet-stream"},
                                           MediaTypeCase{"a.unknownext", "application/octet-stream"},
                                           MediaTypeCase{"dir.css/file", "application/octet-stream"},
                                           MediaTypeCase{"trailing.", "application/octet-stream"}));

}  // namespace
}  // namespace gridlark
