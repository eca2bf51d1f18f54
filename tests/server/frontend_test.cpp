// The page's files compiled into the program, served by the application's router.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gridlark/server/frontend_assets.hpp"
#include "gridlark/server/routes.hpp"
#include "test_server.hpp"

namespace gridlark {
namespace {

using test::fetch;
using test::make_request;

// Checks the page files at both ends: as entries of the compiled-in table, and as bodies the
// router sends over a socket. The expected body comes from the same table through bytes_of, so the
// served bytes are compared with the embedded ones and not with files on disk. The table cases
// share one server and make a request each, while the HEAD test keeps a connection open to see
// what follows the header. No request here carries a token, since the page's files are served
// without one.
std::string bytes_of(std::string_view name) {
    const StaticAsset* asset = find_asset(frontend_assets(), name);
    // An unknown name gives an empty string instead of a null dereference, so a mistyped file name
    // in a case fails as a body mismatch.
    return asset ? std::string{asset->bytes} : std::string{};
}

// The list is compared in table order, so adding, renaming or dropping a page file means editing
// it at the right place. The order is by byte: '-' comes before '.', which puts apply-all.js ahead
// of apply.js, and capitals come before small letters.
TEST(StaticAssets, HoldThePageFilesSortedByName) {
    std::vector<std::string_view> names;
    for (const StaticAsset& asset : frontend_assets()) {
        names.push_back(asset.name);
        EXPECT_FALSE(asset.bytes.empty()) << asset.name;
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{
                         "announcer.js", "apply-all.js", "apply-result.js", "apply.js", "backups.js", "banner.js",
                         "bulk.js", "buttons.js", "changes-panel.js", "changes.js", "conflict-dialog.js",
                         "device.js", "dm-sans-OFL.txt", "dm-sans-latin-ext.woff2", "dm-sans-latin.woff2",
                         "drag-drop.js", "drop-plan.js", "dropdowns.js", "edits.js", "fit-notice.js",
                         "folder-window.js", "geometry.js", "grid-focus.js", "grid-view.js", "gridlark-icon.svg",
                         "index.html", "invariants.js", "items.js", "key-moves.js", "keyboard-move.js",
                         "list-focus.js", "loader.js", "main.js", "merge.js", "move-menu.js", "other-backups.js",
                         "phones.js", "search.js", "sendable-text.js", "sequence.js", "session.js", "settings.js",
                         "shell.js", "store.js", "style.css", "tile-menu.js", "tile-names.js", "update-banner.js"}));
    EXPECT_TRUE(bytes_of("index.html").starts_with("<!DOCTYPE html>"));
    // The page's settings are filled in when it is embedded.
    EXPECT_EQ(bytes_of("settings.js").find("@GRIDLARK_"), std::string::npos);
    // The search above would also pass on an empty file; this one needs real content. The version
    // is written out, so it has to change together with the program's.
    EXPECT_NE(bytes_of("settings.js").find("version: '0.7.0'"), std::string::npos);
}

// The asset in file need not match the target: a target that names no asset expects index.html.
struct FileCase {
    http::verb method;
    std::string target;
    std::string file;
    std::string content_type;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.method << ' ' << c.target; }

class ServerStaticFiles : public ::testing::TestWithParam<FileCase> {
protected:
    // Runs once for the instantiated table and once more for the plain TEST_F suite, which
    // GoogleTest treats as a separate suite.
    static void SetUpTestSuite() {
        server_ = std::make_unique<test::TestServer>(
            build_router(api_routes(std::make_shared<AppState>(::testing::TempDir()), std::make_shared<UpdateState>()), "token"));
    }
    static void TearDownTestSuite() { server_.reset(); }
    static inline std::unique_ptr<test::TestServer> server_;
};

TEST_P(ServerStaticFiles, ServeTheFileWithItsType) {
    const FileCase& c = GetParam();
    std::string target = c.target;
    // The port is known only once the server listens, after the table was written, so the
    // placeholder is filled in here; 6 is the length of "{port}".
    if (const auto at = target.find("{port}"); at != std::string::npos) target.replace(at, 6, std::to_string(server_->port()));
    const Response answer = fetch(server_->port(), make_request(c.method, target));
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_EQ(answer[http::field::content_type], c.content_type);
    EXPECT_EQ(answer.body(), bytes_of(c.file));
    // No caching, validation or compression headers.
    EXPECT_EQ(answer.count(http::field::cache_control) + answer.count(http::field::etag) +
                  answer.count(http::field::last_modified) + answer.count(http::field::content_encoding),
              0u);
}

// The first group shows what is ignored when a name is looked up: extra leading slashes, the
// query, and the scheme and host of an absolute target. POST is answered like GET.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerStaticFiles,
    ::testing::Values(FileCase{http::verb::get, "/", "index.html", "text/html"},
                      FileCase{http::verb::get, "//", "index.html", "text/html"},
                      FileCase{http::verb::get, "/index.html", "index.html", "text/html"},
                      FileCase{http::verb::get, "/main.js", "main.js", "text/javascript"},
                      FileCase{http::verb::get, "/main.js?v=2", "main.js", "text/javascript"},
                      FileCase{http::verb::get, "///main.js", "main.js", "text/javascript"},
                      FileCase{http::verb::get, "/geometry.js", "geometry.js", "text/javascript"},
                      FileCase{http::verb::get, "/style.css", "style.css", "text/css"},
                      FileCase{http::verb::get, "/gridlark-icon.svg", "gridlark-icon.svg", "image/svg+xml"},
                      FileCase{http::verb::get, "http://127.0.0.1:{port}/style.css", "style.css", "text/css"},
                      FileCase{http::verb::post, "/main.js", "main.js", "text/javascript"},
                      // Unknown names, compared byte for byte and never decoded, get the page.
                      FileCase{http::verb::get, "/MAIN.JS", "index.html", "text/html"},
                      FileCase{http::verb::get, "/missing.png", "index.html", "text/html"},
                      FileCase{http::verb::get, "/%6Dain.js", "index.html", "text/html"},
                      FileCase{http::verb::get, "/main.js/", "index.html", "text/html"},
                      FileCase{http::verb::get, "/%zz", "index.html", "text/html"}));

TEST_F(ServerStaticFiles, HeadAnswersTheLengthWithoutTheBody) {
    test::Connection connection{server_->port()};
    connection.send(make_request(http::verb::head, "/main.js"));
    // A body after the header would be read as the start of the next response.
    connection.send(make_request(http::verb::get, "/style.css"));
    // A HEAD answer states a length but sends no body, so the reader has to be told, or it would
    // wait for those bytes and take them from the next answer.
    auto head = connection.receive(test::Answering::head);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->result(), http::status::ok);
    EXPECT_EQ((*head)[http::field::content_length], std::to_string(bytes_of("main.js").size()));
    auto next = connection.receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->body(), bytes_of("style.css"));
}

}  // namespace
}  // namespace gridlark
