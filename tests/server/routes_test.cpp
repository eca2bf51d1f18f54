// The complete API route table, the token check and the static fallback, over a real socket.
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gridlark/server/frontend_assets.hpp"
#include "gridlark/server/routes.hpp"
#include "test_server.hpp"

namespace gridlark {
namespace {

using nlohmann::json;
using test::fetch;
using test::make_request;
using test::TestServer;

constexpr std::string_view token = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
// The header's value without its name, in the form make_request takes it.
const std::string bearer = "Bearer " + std::string{token};

// Stand-ins for the endpoints: each answers with its name, the state it was given and
// the path parameters, so a test sees exactly which route was taken with what.
template <class State>
Handler describe(std::string name, std::shared_ptr<State> state) {
    // The lambda keeps its own shared pointer, so the state lives as long as any route table that
    // holds the handler.
    return [name, state](const Request&, const RouteParams& params) -> boost::asio::awaitable<Response> {
        co_return json_response({{"handler", name},
                                 {"state", reinterpret_cast<std::uintptr_t>(state.get())},
                                 {"params", json(params)}});
    };
}

// The application's route table with every handler replaced by its stand-in.
std::vector<Route> fakes(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update) {
    using http::verb;
    // Starting from the real table keeps its methods and path patterns under test; only the
    // handlers are exchanged.
    std::vector<Route> table = api_routes(app, update);
    const auto fake = [&table](verb verb, std::string_view path, Handler handler) {
        Route* route = find_route(table, verb, path);
        // A route that was renamed or removed stops the set-up here with its method and path,
        // instead of surfacing later as a puzzling answer.
        if (!route) throw std::logic_error("no route " + std::string{http::to_string(verb)} + " " + std::string{path});
        // find_route points into the table, so the assignment changes the entry in place.
        route->handler = std::move(handler);
    };
    // Each path is the pattern as registered, with {bundle_id} left as it is, and not a target a
    // client would send. A route added to the application without a line here keeps its real
    // handler.
    fake(verb::get, "/api/device", describe("api_get_device", app));
    fake(verb::get, "/api/layout", describe("api_get_layout", app));
    fake(verb::post, "/api/layout/apply", describe("api_apply_layout", app));
    fake(verb::get, "/api/icons/batch", describe("api_get_icons_batch", app));
    fake(verb::get, "/api/icon/{bundle_id}", describe("api_get_icon", app));
    fake(verb::get, "/api/backups", describe("api_list_backups", app));
    fake(verb::post, "/api/backups/restore", describe("api_restore_backup", app));
    fake(verb::post, "/api/backups/clear", describe("api_clear_backups", app));
    fake(verb::post, "/api/open-url", describe("api_open_url", app));
    // The two update routes are given the other state; their cases set update_state to match.
    fake(verb::get, "/api/update/status", describe("api_update_status", update));
    fake(verb::post, "/api/update/install", describe("api_update_install", update));
    return table;
}

class ServerRoutes : public ::testing::Test {
protected:
    // The fixtures derived from this one inherit the set-up, so each of their suites starts a
    // server of its own and ends it before the next suite begins.
    static void SetUpTestSuite() {
        app_ = std::make_shared<AppState>(::testing::TempDir());
        update_ = std::make_shared<UpdateState>();
        server_ = std::make_unique<TestServer>(build_router(fakes(app_, update_), std::string{token}));
    }
    static void TearDownTestSuite() {
        // The server goes first, as its handlers still hold both states.
        server_.reset();
        app_.reset();
        update_.reset();
    }
    // Sends any method, despite its name. Leaving out the last argument sends the valid token;
    // std::nullopt stands for a request without one.
    static Response get(http::verb method, std::string target, std::optional<std::string> authorization = bearer) {
        return fetch(server_->port(), make_request(method, std::move(target), std::move(authorization)));
    }
    static std::string index_html() { return std::string{find_asset(frontend_assets(), "index.html")->bytes}; }

    static inline std::shared_ptr<AppState> app_;
    static inline std::shared_ptr<UpdateState> update_;
    static inline std::unique_ptr<TestServer> server_;
};

struct RouteCase {
    http::verb method;
    std::string target;
    std::string handler;
    bool update_state;
    json params = json::object();
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.method << ' ' << c.target; }

class ServerApiRoutes : public ServerRoutes, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ServerApiRoutes, ReachTheirHandlerOnlyWithTheToken) {
    const RouteCase& c = GetParam();
    const Response answer = get(c.method, c.target);
    ASSERT_EQ(answer.result(), http::status::ok) << answer.body();
    const json body = json::parse(answer.body());
    EXPECT_EQ(body["handler"], c.handler);
    // The two pointer types have no common type, so one side is cast to const void* and the other
    // converts to it.
    const void* state = c.update_state ? static_cast<const void*>(update_.get()) : app_.get();
    EXPECT_EQ(body["state"], reinterpret_cast<std::uintptr_t>(state));
    EXPECT_EQ(body["params"], c.params);

    const Response rejected = get(c.method, c.target, std::nullopt);
    EXPECT_EQ(rejected.result(), http::status::unauthorized);
    EXPECT_EQ(rejected.body(), "");
}

// The query plays no part in choosing a route. The path is split into segments before a parameter
// is decoded, so My%20App%2Fx stays one segment and arrives as "My App/x", slash included.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerApiRoutes,
    ::testing::Values(RouteCase{http::verb::get, "/api/device", "api_get_device", false},
                      RouteCase{http::verb::get, "/api/layout", "api_get_layout", false},
                      RouteCase{http::verb::get, "/api/layout?postpush=1", "api_get_layout", false},
                      RouteCase{http::verb::post, "/api/layout/apply", "api_apply_layout", false},
                      RouteCase{http::verb::get, "/api/icons/batch", "api_get_icons_batch", false},
                      RouteCase{http::verb::get, "/api/icon/com.apple.Maps", "api_get_icon", false,
                                {{"bundle_id", "com.apple.Maps"}}},
                      RouteCase{http::verb::get, "/api/icon/com.example.My%20App%2Fx", "api_get_icon", false,
                                {{"bundle_id", "com.example.My App/x"}}},
                      RouteCase{http::verb::get, "/api/backups", "api_list_backups", false},
                      RouteCase{http::verb::post, "/api/backups/restore", "api_restore_backup", false},
                      RouteCase{http::verb::post, "/api/backups/clear", "api_clear_backups", false},
                      RouteCase{http::verb::post, "/api/open-url", "api_open_url", false},
                      RouteCase{http::verb::get, "/api/update/status", "api_update_status", true},
                      RouteCase{http::verb::post, "/api/update/install", "api_update_install", true}));

// An absent header and one with an empty value are different cases, hence the optional.
struct RejectionCase {
    const char* name;
    std::optional<std::string> authorization;
};

void PrintTo(const RejectionCase& c, std::ostream* os) { *os << c.name; }

class ServerTokenCheck : public ServerRoutes, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(ServerTokenCheck, RejectsWithAnEmpty401) {
    const Response answer = get(http::verb::get, "/api/device", GetParam().authorization);
    EXPECT_EQ(answer.result(), http::status::unauthorized);
    EXPECT_EQ(answer.body(), "");
    // With no body there is nothing to give a type to, so the field must be absent and not merely
    // empty.
    EXPECT_EQ(answer.count(http::field::content_type), 0u);
}

// The token ends in 9, so any other digit makes a header that differs in its last character alone.
// A check that stopped one character early would accept it.
std::string with_last_digit(char digit) {
    std::string value = bearer;
    value.back() = digit;
    return value;
}

// Each case departs from the valid header in one respect. The accepted value is 71 characters
// long, 7 for the scheme and its space and 64 for the token, so the cut and extended cases have 70
// and 72. Scheme and token are both compared with regard to case.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerTokenCheck,
    ::testing::Values(RejectionCase{"NoHeader", std::nullopt},
                      RejectionCase{"SchemeInLowerCase", "bearer " + std::string{token}},
                      RejectionCase{"OtherScheme", "Basic " + std::string{token}},
                      RejectionCase{"TwoSpaces", "Bearer  " + std::string{token}},
                      RejectionCase{"OneWrongDigit", with_last_digit('0')},
                      RejectionCase{"UpperCaseToken", "Bearer 0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9"},
                      RejectionCase{"TokenCutShort", bearer.substr(0, bearer.size() - 1)},
                      RejectionCase{"TokenWithExtraDigit", bearer + "0"},
                      RejectionCase{"SchemeOnly", "Bearer"},
                      RejectionCase{"Empty", ""}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST_F(ServerRoutes, TokenHeaderNameIsCaseInsensitive) {
    Request request = make_request(http::verb::get, "/api/device");
    // The field name ignores case, as HTTP requires, while the value must still match exactly.
    request.set("aUtHoRiZaTiOn", bearer);
    EXPECT_EQ(fetch(server_->port(), request).result(), http::status::ok);
}

// allow is the exact text of the Allow field. A route registered for GET lists HEAD as well.
struct WrongMethodCase {
    http::verb method;
    std::string target;
    std::string allow;
};

void PrintTo(const WrongMethodCase& c, std::ostream* os) { *os << c.method << ' ' << c.target; }

class ServerWrongMethod : public ServerRoutes, public ::testing::WithParamInterface<WrongMethodCase> {};

TEST_P(ServerWrongMethod, AnswersAnEmpty405) {
    const WrongMethodCase& c = GetParam();
    // Sent with the valid token, so the refusal can come only from the method.
    const Response answer = get(c.method, c.target);
    EXPECT_EQ(answer.result(), http::status::method_not_allowed);
    EXPECT_EQ(answer.body(), "");
    EXPECT_EQ(answer[http::field::allow], c.allow);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerWrongMethod,
                         ::testing::Values(WrongMethodCase{http::verb::get, "/api/layout/apply", "POST"},
                                           WrongMethodCase{http::verb::post, "/api/device", "GET, HEAD"},
                                           WrongMethodCase{http::verb::delete_, "/api/backups", "GET, HEAD"},
                                           WrongMethodCase{http::verb::put, "/api/icon/com.apple.Maps", "GET, HEAD"},
                                           WrongMethodCase{http::verb::get, "/api/update/install", "POST"}));

TEST_F(ServerRoutes, WrongMethodWithoutTokenIsStill405) {
    // The method is judged before the token: a 401 needs a path and method that belong to a route.
    EXPECT_EQ(get(http::verb::get, "/api/layout/apply", std::nullopt).result(), http::status::method_not_allowed);
}

// Paths no route serves fall through to the page, whatever the token.
struct FallbackCase {
    http::verb method;
    std::string target;
    std::optional<std::string> authorization;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.method << ' ' << c.target; }

class ServerFallback : public ServerRoutes, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(ServerFallback, AnswersThePage) {
    const FallbackCase& c = GetParam();
    const Response answer = get(c.method, c.target, c.authorization);
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_EQ(answer[http::field::content_type], "text/html");
    EXPECT_EQ(answer.body(), index_html());
}

// %64 is the escape for "d". If literals were decoded before matching, that target would reach the
// device route and, having no token, get a 401 instead of the page.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerFallback,
    ::testing::Values(FallbackCase{http::verb::get, "/api/nothing", std::nullopt},
                      FallbackCase{http::verb::get, "/api/nothing", bearer},
                      FallbackCase{http::verb::get, "/api/device/", bearer},    // a trailing slash is another path
                      FallbackCase{http::verb::get, "/api/icon/", bearer},      // an empty segment is no bundle id
                      FallbackCase{http::verb::get, "/api/icon/a/b", bearer},   // a parameter is one segment
                      FallbackCase{http::verb::get, "/API/device", bearer},     // paths are case-sensitive
                      FallbackCase{http::verb::get, "/api/%64evice", std::nullopt},  // literals match as written
                      FallbackCase{http::verb::post, "/", std::nullopt}));

class ServerUndecodableTarget : public ServerRoutes, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(ServerUndecodableTarget, AnswersA400) {
    const FallbackCase& c = GetParam();
    const Response answer = get(c.method, c.target, c.authorization);
    EXPECT_EQ(answer.result(), http::status::bad_request) << answer.body();
    // Rules out the page being sent under an error status.
    EXPECT_NE(answer.body(), index_html());
}

// There are two kinds of failure here. In %zz and the cut-off %2 the escape itself is malformed.
// In the others the escapes are well formed but the bytes are not text: ff and fe do not occur in
// UTF-8, and C3 opens a two-byte character that is not completed.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerUndecodableTarget,
    ::testing::Values(FallbackCase{http::verb::get, "/api/device?x=%zz", bearer},    // malformed escape anywhere
                      FallbackCase{http::verb::get, "/api/%zz", std::nullopt},
                      FallbackCase{http::verb::get, "/api/icon/a%2", bearer},
                      FallbackCase{http::verb::get, "/api/icon/%ff%fe", bearer},     // decodes to no UTF-8 text
                      FallbackCase{http::verb::get, "/api/icon/com.%C3", bearer}));

// The token is checked before the parameter is turned into text, so this target, a 400 in the
// table above, gives a 401 to a client without a token.
TEST_F(ServerRoutes, UndecodableParameterWithoutTokenIsStill401) {
    EXPECT_EQ(get(http::verb::get, "/api/icon/%ff%fe", std::nullopt).result(), http::status::unauthorized);
}

// A second instantiation of the same test, which needs a prefix other than Table. The /apix target
// shows that the strict decoding belongs to the path segment api and not to every path that starts
// with those letters.
INSTANTIATE_TEST_SUITE_P(
    OutsideTheApi, ServerFallback,
    ::testing::Values(FallbackCase{http::verb::get, "/%zz", std::nullopt},  // the page's own files are not decoded
                      FallbackCase{http::verb::get, "/apix/%zz", std::nullopt}));

// An endpoint that fails with an exception is answered as the API answers every failure.
TEST(ServerFailures, AnEndpointThatThrowsGetsTheApisErrorBody) {
    // A table and a server of its own, so the replaced handler cannot affect the suites that share
    // one.
    std::vector<Route> table = fakes(std::make_shared<AppState>(::testing::TempDir()), std::make_shared<UpdateState>());
    find_route(table, http::verb::get, "/api/device")->handler = [](const Request&, const RouteParams&) -> boost::asio::awaitable<Response> {
        throw std::runtime_error("handler failure");
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself and not the awaiting of its result.
        co_return json_response(json::object());
    };
    TestServer server{build_router(table, std::string{token})};
    ::testing::internal::CaptureStderr();
    // Whatever is written to standard error during the request is captured and dropped; the test
    // judges the answer alone.
    const Response answer = fetch(server.port(), make_request(http::verb::get, "/api/device", bearer));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.result(), http::status::internal_server_error);
    // nlohmann::json writes its keys in alphabetical order, which puts code before detail. The
    // detail is the exception's own text.
    EXPECT_EQ(answer.body(), R"({"code":"unknown","detail":"handler failure"})");
}

}  // namespace
}  // namespace gridlark
