// The application's HTTP surface over cleartext HTTP/2 (prior knowledge), asked by Debian's own
// HTTP/2 clients: every answer must equal the HTTP/1.1 one.
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gridlark/server/frontend_assets.hpp"
#include "gridlark/server/routes.hpp"
#include "run_tool.hpp"
#include "temp_dir.hpp"
#include "test_server.hpp"

namespace gridlark {
namespace {

using test::run_tool;
using test::TestServer;

// Runs the application's router behind a local server and questions it with curl, nghttp and
// h2load as separate processes. The table sends each request twice, once per protocol version, and
// compares the two answers with each other and with an expected status. The other tests put
// hundreds of requests on one HTTP/2 connection and check them against the embedded file, an
// HTTP/1.1 answer or the tool's own summary. All share the fixture's server, whose router is built
// with this token.
constexpr std::string_view token = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
// Holds the whole header line, name included, because the three tools take a header as one
// argument.
const std::string bearer = "Authorization: Bearer " + std::string{token};

// Filled from three places: version and status from curl's standard output, the headers and the
// body from two files.
struct CurlAnswer {
    std::string version;  // "1.1" or "2"
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// The real route table and page, with no phone (the usbmuxd socket is missing) and an empty data folder.
class ServerOverHttp2 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder comes first because the state is built on its path, and the server last
        // because its routes hold the state.
        data_ = std::make_unique<test::TempDir>();
        app_ = std::make_shared<AppState>(data_->path(), data_->path() / "no-usbmuxd");
        server_ = std::make_unique<TestServer>(
            build_router(api_routes(app_, std::make_shared<UpdateState>()), std::string{token}));
    }
    static void TearDownTestSuite() {
        // Taken down in the reverse order, so the server is gone before the state and the folder
        // its routes work with.
        server_.reset();
        app_.reset();
        data_.reset();
    }

    static std::string url(std::string_view path) { return "http://127.0.0.1:" + std::to_string(server_->port()) + std::string{path}; }

    // One request by curl; `protocol` is "--http1.1" or "--http2-prior-knowledge".
    static CurlAnswer curl(const std::string& protocol, std::vector<std::string> arguments, std::string_view path) {
        // A new folder for each call keeps the files of one request from being read as the answer
        // to another.
        test::TempDir dir;
        // The body goes to a file, which leaves standard output to the --write-out text alone, for
        // example "2 200". With --show-error a failure still explains itself on standard error,
        // although --silent hides the progress meter.
        std::vector<std::string> argv{"curl", "--silent", "--show-error", protocol, "--dump-header", dir / "headers",
                                      "--output", dir / "body", "--write-out", "%{http_version} %{http_code}"};
        // The arguments are a copy, so the port can be filled in without changing the test's
        // parameter, which is used for both protocols.
        for (std::string& argument : arguments) {
            if (const auto at = argument.find("{port}"); at != std::string::npos)
                argument.replace(at, 6, std::to_string(server_->port()));
            argv.push_back(argument);
        }
        argv.push_back(url(path));
        const auto run = run_tool(argv);
        // Without --fail curl exits with 0 for a 401 or 404 too, so another code means that the
        // exchange itself went wrong. ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(run.exit_code, 0) << run.err;
        CurlAnswer answer;
        std::istringstream{run.out} >> answer.version >> answer.status;
        answer.body = test::read_file(dir / "body");
        std::istringstream headers{test::read_file(dir / "headers")};
        for (std::string line; std::getline(headers, line);) {
            const auto colon = line.find(':');
            // Skips the status line and the blank line that ends the header, neither of which has
            // a colon. Later colons on a line stay part of the value.
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            // HTTP/2 sends field names in lower case and HTTP/1.1 need not, so both must be
            // brought to one form to be looked up alike. The cast to unsigned char is needed
            // because tolower is undefined for negative values.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            // From " text/html\r" this leaves "text/html\r", and the next line removes the
            // carriage return that getline keeps.
            value.erase(0, value.find_first_not_of(' '));
            if (value.ends_with('\r')) value.pop_back();
            // A field that occurs twice keeps its last value.
            answer.headers[name] = value;
        }
        return answer;
    }

    static inline std::unique_ptr<test::TempDir> data_;
    static inline std::shared_ptr<AppState> app_;
    static inline std::unique_ptr<TestServer> server_;
};

struct RequestCase {
    const char* name;
    std::vector<std::string> curl_arguments;
    std::string path;
    int status;
    bool has_body = true;  // with --head, curl writes the header where the body would go
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class ServerOverHttp2Table : public ServerOverHttp2, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ServerOverHttp2Table, AnswersAsOverHttp11) {
    const RequestCase& request = GetParam();
    CurlAnswer h1 = curl("--http1.1", request.curl_arguments, request.path);
    CurlAnswer h2 = curl("--http2-prior-knowledge", request.curl_arguments, request.path);
    // Shows that each run really spoke its protocol; otherwise the comparison below could set one
    // version against itself.
    EXPECT_EQ(h1.version, "1.1");
    EXPECT_EQ(h2.version, "2");
    // Both are held against the table as well, since two equally wrong answers would still agree.
    EXPECT_EQ(h1.status, request.status);
    EXPECT_EQ(h2.status, request.status);
    if (request.has_body) {
        // Compared inside EXPECT_TRUE so that a failure prints two sizes and not two whole page
        // files.
        EXPECT_TRUE(h1.body == h2.body) << "HTTP/1.1: " << h1.body.size() << " bytes, HTTP/2: " << h2.body.size() << " bytes";
    }
    // Looking up an absent field yields an empty string, so a field absent from both answers
    // counts as equal, and one that only a single answer has, with a value, fails.
    for (const char* field : {"content-type", "content-length", "allow"})
        EXPECT_EQ(h1.headers[field], h2.headers[field]) << field;
}

// --data-binary turns the request into a POST and, unless told otherwise, labels it as form data,
// which is why the case without a JSON type expects 415. The restore case passes the token and
// type checks and ends in 404, as the data folder is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerOverHttp2Table,
    ::testing::Values(
        RequestCase{"Page", {}, "/", 200},
        RequestCase{"Script", {}, "/main.js?v=2", 200},
        RequestCase{"HeadOfThePage", {"--head"}, "/", 200, false},
        RequestCase{"ApiWithToken", {"--header", bearer}, "/api/backups", 200},
        RequestCase{"ApiWithoutToken", {}, "/api/backups", 401},
        RequestCase{"ApiWithAWrongToken", {"--header", "Authorization: Bearer 0"}, "/api/update/status", 401},
        RequestCase{"PostJson",
                    {"--header", bearer, "--header", "Content-Type: application/json", "--data-binary",
                     R"({"device":"0000","filename":"missing.json"})"},
                    "/api/backups/restore", 404},
        RequestCase{"PostWithoutJsonType", {"--header", bearer, "--data-binary", "{}"}, "/api/backups/restore", 415},
        RequestCase{"MethodNotAllowed", {"--header", bearer}, "/api/layout/apply", 405},
        RequestCase{"AnotherHost", {"--header", "Host: evil.example:8000"}, "/", 421},
        RequestCase{"LocalhostByName", {"--header", "Host: localhost:{port}"}, "/", 200}),
    [](const auto& info) { return std::string{info.param.name}; });

// Many streams at once on one connection, each answer complete: nghttp asks for the largest file
// 300 times over one connection and records every exchange.
TEST_F(ServerOverHttp2, ServesManyStreamsOnOneConnection) {
    const std::string_view script = find_asset(frontend_assets(), "main.js")->bytes;
    constexpr std::size_t requests = 300;
    test::TempDir dir;
    const auto run = run_tool({"nghttp", "--no-dep", "--multiply", std::to_string(requests), "--har", dir / "har.json",
                               url("/main.js")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The bodies arrive interleaved, frame by frame.
    EXPECT_EQ(run.out.size(), requests * script.size());
    const auto har = nlohmann::json::parse(test::read_file(dir / "har.json"));
    const auto& entries = har["log"]["entries"];
    ASSERT_EQ(entries.size(), requests);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry["response"]["status"], 200);
        EXPECT_EQ(entry["response"]["content"]["size"], script.size());
    }
}

// Answers that fit one frame each arrive whole: 300 of them over one connection, byte for byte.
TEST_F(ServerOverHttp2, AnswersEveryStreamInFull) {
    const CurlAnswer single = curl("--http1.1", {"--header", bearer}, "/api/update/status");
    // Checked first, because 300 copies of an error body would also match one another.
    ASSERT_EQ(single.status, 200);
    constexpr int requests = 300;
    const auto run = run_tool({"nghttp", "--no-dep", "--multiply", std::to_string(requests), "--header", bearer,
                               url("/api/update/status")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string expected;
    // Every answer has the same text, so the order in which the streams finish does not matter; a
    // body split by another one would still show.
    for (int i = 0; i < requests; ++i) expected += single.body;
    EXPECT_EQ(run.out, expected);
}

// h2load keeps 100 streams open on one connection (the server's limit) until 2000 API requests
// are done, and counts the statuses.
TEST_F(ServerOverHttp2, AnswersEveryRequestOfALoadOnOneConnection) {
    const auto run = run_tool({"h2load", "--requests=2000", "--clients=1", "--max-concurrent-streams=100", "--header",
                               bearer, url("/api/update/status")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("requests: 2000 total, 2000 started, 2000 done, 2000 succeeded, 0 failed, 0 errored"),
              std::string::npos)
        << run.out;
    // The line above counts requests as succeeded; this one also pins all 2000 to a 2xx status.
    EXPECT_NE(run.out.find("status codes: 2000 2xx, 0 3xx, 0 4xx, 0 5xx"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace gridlark
