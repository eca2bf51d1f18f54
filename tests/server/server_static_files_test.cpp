/*
 * Checks the embedded page files from the table up to the wire. The table is first compared with a
 * fixed list of names, then a running server is asked for various targets and its bodies are
 * compared with the table's bytes. Cases the embedded files cannot show, such as subfolders or a
 * table without an index page, call serve_static directly on small arrays, and the media type
 * lookup is tested on bare names. The parameterized tests take their rows from the
 * INSTANTIATE_TEST_SUITE_P tables, so a new case is usually one new row.
 */
#include <array>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "gridlark/server/routes.hpp"
#include "gridlark/server/frontend_assets.hpp"
#include "test_server.hpp"

namespace gridlark {
namespace {

using test::fetch;
using test::make_request;

// An unknown name gives an empty string, just as an empty file would. Comparisons against it mean
// something only because HoldThePageFilesSortedByName checks that the listed files are present and
// not empty.
std::string bytes_of(std::string_view name) {
    const StaticAsset* asset = find_asset(frontend_assets(), name);
    return asset ? std::string{asset->bytes} : std::string{};
}

TEST(StaticAssets, HoldThePageFilesSortedByName) {
    std::vector<std::string_view> names;
    for (const StaticAsset& asset : frontend_assets()) {
        names.push_back(asset.name);
        EXPECT_FALSE(asset.bytes.empty()) << asset.name;
    }
    // The order is by byte value: "dm-sans-OFL.txt" precedes the "latin" fonts because 'O' (0x4F)
    // is below 'l' (0x6C), and "latin-ext" precedes "latin." because '-' (0x2D) is below '.'
    // (0x2E). Adding, removing or renaming an embedded file means changing this list.
    EXPECT_EQ(names, (std::vector<std::string_view>{"app.js", "dm-sans-OFL.txt", "dm-sans-latin-ext.woff2",
                                                    "dm-sans-latin.woff2", "gridlark-icon.svg", "index.html",
                                                    "layout-logic.js", "style.css"}));
    EXPECT_TRUE(bytes_of("index.html").starts_with("<!DOCTYPE html>"));
    // The page's settings are filled in when it is embedded.
    EXPECT_EQ(bytes_of("app.js").find("@GRIDLARK_"), std::string::npos);
    // Also guards the check above, which an absent app.js would pass because nothing can be found
    // in an empty string. The number is written out here, so it has to change together with the
    // embedded one.
    EXPECT_NE(bytes_of("app.js").find("version: '0.7.0'"), std::string::npos);
}

struct FileCase {
    http::verb method;
    std::string target;
    std::string file;
    std::string content_type;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FileCase. A failing row then prints as "GET /app.js?v=2" rather than as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.method << ' ' << c.target; }

class ServerStaticFiles : public ::testing::TestWithParam<FileCase> {
protected:
    // Runs once per suite, and GoogleTest counts the rows (Table/ServerStaticFiles) and the plain
    // TEST_F (ServerStaticFiles) as two suites. Each gets a server of its own, shared by all tests
    // in that suite.
    static void SetUpTestSuite() {
        server_ = std::make_unique<test::TestServer>(
            build_router(api_routes(std::make_shared<AppState>(::testing::TempDir()), std::make_shared<UpdateState>()), "token"));
    }
    // Ends the server before the next suite starts one, and before static objects are destroyed at
    // exit.
    static void TearDownTestSuite() { server_.reset(); }
    static inline std::unique_ptr<test::TestServer> server_;
};

TEST_P(ServerStaticFiles, ServeTheFileWithItsType) {
    const FileCase& c = GetParam();
    const Response answer = fetch(server_->port(), make_request(c.method, c.target));
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_EQ(answer[http::field::content_type], c.content_type);
    // The expected file is named apart from the target, so for "/missing.png" this compares with
    // index.html and shows that an unknown name gets the whole page with status 200.
    EXPECT_EQ(answer.body(), bytes_of(c.file));
    // No caching, validation or compression headers.
    EXPECT_EQ(answer.count(http::field::cache_control) + answer.count(http::field::etag) +
                  answer.count(http::field::last_modified) + answer.count(http::field::content_encoding),
              0u);
}

// The rows fix how a target becomes a name: leading slashes are dropped ("///app.js" gives
// "app.js"), nothing left means index.html, the query is cut off, and the scheme and host of an
// absolute target are ignored. POST is answered like GET.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerStaticFiles,
    ::testing::Values(FileCase{http::verb::get, "/", "index.html", "text/html"},
                      FileCase{http::verb::get, "//", "index.html", "text/html"},
                      FileCase{http::verb::get, "/index.html", "index.html", "text/html"},
                      FileCase{http::verb::get, "/app.js", "app.js", "text/javascript"},
                      FileCase{http::verb::get, "/app.js?v=2", "app.js", "text/javascript"},
                      FileCase{http::verb::get, "///app.js", "app.js", "text/javascript"},
                      FileCase{http::verb::get, "/layout-logic.js", "layout-logic.js", "text/javascript"},
                      FileCase{http::verb::get, "/style.css", "style.css", "text/css"},
                      FileCase{http::verb::get, "/gridlark-icon.svg", "gridlark-icon.svg", "image/svg+xml"},
                      FileCase{http::verb::get, "http://127.0.0.1:8000/style.css", "style.css", "text/css"},
                      FileCase{http::verb::post, "/app.js", "app.js", "text/javascript"},
                      // Unknown names, compared byte for byte and never decoded, get the page.
                      FileCase{http::verb::get, "/APP.JS", "index.html", "text/html"},
                      FileCase{http::verb::get, "/missing.png", "index.html", "text/html"},
                      FileCase{http::verb::get, "/%61pp.js", "index.html", "text/html"},
                      FileCase{http::verb::get, "/app.js/", "index.html", "text/html"},
                      FileCase{http::verb::get, "/%zz", "index.html", "text/html"}));

TEST_F(ServerStaticFiles, HeadAnswersTheLengthWithoutTheBody) {
    test::Connection connection{server_->port()};
    connection.send(make_request(http::verb::head, "/app.js"));
    // A body after the header would be read as the start of the next response.
    connection.send(make_request(http::verb::get, "/style.css"));
    // The answer to HEAD announces a length but carries no body, so the reader has to know which
    // method was sent; otherwise it would wait for those bytes or take them from the next
    // response.
    auto head = connection.receive(test::Answering::head);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->result(), http::status::ok);
    EXPECT_EQ((*head)[http::field::content_length], std::to_string(bytes_of("app.js").size()));
    auto next = connection.receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->body(), bytes_of("style.css"));
}

// A small fixture table shows what the compiled-in files cannot.
constexpr std::array<StaticAsset, 3> fixture{{
    {"IMG.PNG", "png bytes"},
    {"fonts/dm-sans.woff2", "font bytes"},
    {"index.html", "<p>page</p>"},
}};

// The name becomes the last part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct FixtureCase {
    const char* name;
    std::string target;
    std::string body;
    std::string content_type;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class ServeFrontendFixture : public ::testing::TestWithParam<FixtureCase> {};

// The view copies nothing, so the bytes behind the body must outlive it.
std::string_view body_of(const StaticResponse& response) { return {response.body().data(), response.body().size()}; }

TEST_P(ServeFrontendFixture, FindsTheEntry) {
    const FixtureCase& c = GetParam();
    const StaticResponse answer = serve_static(fixture, c.target);
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_EQ(body_of(answer), c.body);
    EXPECT_EQ(answer[http::field::content_type], c.content_type);
}

// "/IMG.PNG" and "/img.png" belong together: the extension is matched without regard to case, but
// the name is not, so the second falls back to the page.
INSTANTIATE_TEST_SUITE_P(
    Table, ServeFrontendFixture,
    ::testing::Values(FixtureCase{"ExtensionCaseInsensitive", "/IMG.PNG", "png bytes", "image/png"},
                      FixtureCase{"Subfolder", "/fonts/dm-sans.woff2", "font bytes", "font/woff2"},
                      FixtureCase{"BackslashIsSlash", "/fonts\\dm-sans.woff2", "font bytes", "font/woff2"},
                      FixtureCase{"UnknownGetsIndex", "/img.png", "<p>page</p>", "text/html"}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(ServeFrontend, WithoutIndexUnknownNamesAre404) {
    const std::array<StaticAsset, 1> no_index{{{"app.js", "js"}}};
    const StaticResponse answer = serve_static(no_index, "/other.js");
    EXPECT_EQ(answer.result(), http::status::not_found);
    EXPECT_EQ(body_of(answer), "");
    // The missing index affects only names that are not found. The temporary response lives until
    // the comparison is done, so the view into it stays valid.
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

// Only the text after the last dot of the last segment counts: "archive.tar.gz" is judged by "gz",
// while "dir.css/file" has no extension because its dot is in the folder. No extension, an empty
// one or an unknown one gives application/octet-stream.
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
