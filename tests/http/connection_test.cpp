// How the server treats connections: keep-alive, concurrency, limits and malformed input.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diagnostics_capture.hpp"
#include "gridlark/http/listener.hpp"
#include "test_server.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::Connection;
using test::fetch;
using test::make_request;
using test::TestServer;

// Sets neither a length nor a connection field: framing the body and choosing keep-alive are left
// to the server, which is what these tests observe.
Response text(std::string body) {
    Response response{http::status::ok, 11};
    response.set(http::field::content_type, "text/plain");
    response.body() = std::move(body);
    return response;
}

// Opened by the test to let the handler of /block finish.
std::atomic<bool> gate_open{false};

// The routes cover the ways a handler can behave: answer at once, read a body, wait, or throw.
// /echo answers with the size of the body rather than its bytes, so a test of a 1 MiB body
// compares just "1048576".
Router test_router() {
    Router router;
    router
        .route(http::verb::get, "/hello",
               [](const Request&, const RouteParams&) -> asio::awaitable<Response> { co_return text("hello"); })
        .route(http::verb::post, "/echo",
               [](const Request& request, const RouteParams&) -> asio::awaitable<Response> {
                   co_return text(std::to_string(request.body().size()));
               })
        .route(http::verb::get, "/block",
               [](const Request&, const RouteParams&) -> asio::awaitable<Response> {
                   // Waiting on a timer suspends the coroutine and gives its thread back between
                   // checks. A blocking sleep here would hold up whatever else that thread serves,
                   // and the slow-handler test would measure the handler instead of the server.
                   asio::steady_timer timer{co_await asio::this_coro::executor};
                   while (!gate_open) {
                       timer.expires_after(5ms);
                       co_await timer.async_wait(asio::use_awaitable);
                   }
                   co_return text("unblocked");
               })
        .route(http::verb::get, "/throw", [](const Request&, const RouteParams&) -> asio::awaitable<Response> {
            throw std::runtime_error("handler failure");
            // Not reached, but the co_return makes this lambda a coroutine. Without it the
            // exception would leave the plain call, before there was an awaitable to wait on.
            co_return text("never");
        })
        .on_failure([](std::string what) { return text_response(http::status::internal_server_error, "failed: " + what); });
    return router;
}

// GoogleTest builds a new fixture for each test, so each one gets its own server and port and no
// connection is left over from the test before.
class ServerConnection : public ::testing::Test {
protected:
    // Uses a connection of its own, so it tells whether the server as a whole still answers,
    // whatever became of the connection under test.
    void expect_still_serving() {
        const Response answer = fetch(server_.port(), make_request(http::verb::get, "/hello"));
        EXPECT_EQ(answer.body(), "hello");
    }
    TestServer server_{test_router(), test::short_limits()};
};

TEST_F(ServerConnection, KeepsTheConnectionAliveAcrossRequests) {
    Connection connection{server_.port()};
    for (int i = 0; i < 3; ++i) {
        connection.send(make_request(http::verb::get, "/hello"));
        const auto answer = connection.receive();
        ASSERT_TRUE(answer.has_value()) << "request " << i;
        EXPECT_EQ(answer->body(), "hello");
        EXPECT_TRUE(answer->keep_alive());
    }
}

// All three requests go out in one send, so the server has to keep the bytes left over after one
// request for the next. {authority} and {port} stand for the server's address, which is known only
// at run time. The sizes follow the bodies: "abc" gives 3, and the single chunk "ab" gives 2.
TEST_F(ServerConnection, AnswersPipelinedRequestsInOrder) {
    Connection connection{server_.port()};
    connection.send(
        "POST /echo HTTP/1.1\r\nHost: {authority}\r\nContent-Length: 3\r\n\r\nabc"
        "GET /hello HTTP/1.1\r\nHost: {authority}\r\n\r\n"
        "POST /echo HTTP/1.1\r\nHost: {authority}\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n");
    for (const char* expected : {"3", "hello", "2"}) {
        const auto answer = connection.receive();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->body(), expected);
    }
}

struct CloseCase {
    const char* name;
    std::string request;
    bool stays_open;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam: the fixture already derives from
// ::testing::Test, and a second copy of that base would be ambiguous.
class ServerConnectionClose : public ServerConnection, public ::testing::WithParamInterface<CloseCase> {};

// Checks both what the answer announces and what the connection then does: it must carry a second
// request or be closed.
TEST_P(ServerConnectionClose, FollowsTheClientsChoice) {
    Connection connection{server_.port()};
    connection.send(GetParam().request);
    const auto answer = connection.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body(), "hello");
    EXPECT_EQ(answer->keep_alive(), GetParam().stays_open);
    if (GetParam().stays_open) {
        connection.send(GetParam().request);
        EXPECT_TRUE(connection.receive().has_value());
    } else {
        EXPECT_TRUE(connection.closed_by_server());
    }
}

// HTTP/1.1 persists unless the client says close; HTTP/1.0 closes unless it asks for keep-alive.
// Both defaults and both overrides are here.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerConnectionClose,
    ::testing::Values(CloseCase{"Http11", "GET /hello HTTP/1.1\r\nHost: {authority}\r\n\r\n", true},
                      CloseCase{"Http11Close", "GET /hello HTTP/1.1\r\nHost: {authority}\r\nConnection: close\r\n\r\n", false},
                      CloseCase{"Http10", "GET /hello HTTP/1.0\r\nHost: {authority}\r\n\r\n", false},
                      // Upgrading to h2c is not offered: the request is answered over HTTP/1.1.
                      CloseCase{"UpgradeToH2cIgnored",
                                "GET /hello HTTP/1.1\r\nHost: {authority}\r\nConnection: Upgrade, HTTP2-Settings\r\n"
                                "Upgrade: h2c\r\nHTTP2-Settings: AAMAAABkAAQAAP__\r\n\r\n",
                                true},
                      CloseCase{"Http10KeepAlive", "GET /hello HTTP/1.0\r\nHost: {authority}\r\nConnection: keep-alive\r\n\r\n", true}),
    [](const auto& info) { return std::string{info.param.name}; });

// Requests that are not acceptable HTTP get a 4xx and a closed connection; the server goes on.
struct MalformedCase {
    const char* name;
    std::string bytes;
    http::status status;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class ServerMalformed : public ServerConnection, public ::testing::WithParamInterface<MalformedCase> {};

// The close matters as much as the status: after bytes that do not parse, there is no telling
// where a next request would begin.
TEST_P(ServerMalformed, RejectsAndCloses) {
    Connection connection{server_.port()};
    connection.send(GetParam().bytes);
    const auto answer = connection.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->result(), GetParam().status);
    // The charset tells this answer apart from one made by text(), which sets a bare "text/plain":
    // the refusal did not come from a route's handler.
    EXPECT_EQ((*answer)[http::field::content_type], "text/plain; charset=utf-8");
    EXPECT_TRUE(connection.closed_by_server());
    expect_still_serving();
}

// The body limit is 1048576 bytes, and both body cases exceed it by one: 1048577 in decimal, and
// the chunk size 100001 in hexadecimal, which is the same number. The declared one sends no body
// at all, so the length field must be enough to refuse it. HeaderThatNeverEnds has no closing
// blank line, so it must be refused on size before the header is complete.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerMalformed,
    ::testing::Values(
        MalformedCase{"GarbageRequestLine", "GARBAGE\r\n\r\n", http::status::bad_request},
        MalformedCase{"NoVersion", "GET /hello\r\n\r\n", http::status::bad_request},
        MalformedCase{"Http2PrefaceWithAWrongEnd", "PRI * HTTP/2.0\r\n\r\nSM\r\n\n\n", http::status::bad_request},
        MalformedCase{"SpaceInTarget", "GET /he llo HTTP/1.1\r\nHost: {authority}\r\n\r\n", http::status::bad_request},
        MalformedCase{"FieldWithoutColon", "GET /hello HTTP/1.1\r\nHost x\r\n\r\n", http::status::bad_request},
        MalformedCase{"BadContentLength", "POST /echo HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
                      http::status::bad_request},
        MalformedCase{"BadChunk", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                      http::status::bad_request},
        MalformedCase{"OversizedHeader",
                      "GET /hello HTTP/1.1\r\nHost: {authority}\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n",
                      http::status::request_header_fields_too_large},
        MalformedCase{"HeaderThatNeverEnds", "GET /hello HTTP/1.1\r\nX-Big: " + std::string(64 * 1024, 'a'),
                      http::status::request_header_fields_too_large},
        MalformedCase{"DeclaredBodyOverTheDefaultLimit",
                      "POST /echo HTTP/1.1\r\nHost: {authority}\r\nContent-Length: 1048577\r\n\r\n",
                      http::status::payload_too_large},
        MalformedCase{"ChunkedBodyOverTheDefaultLimit",
                      "POST /echo HTTP/1.1\r\nHost: {authority}\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" +
                          std::string(0x100001, 'x') + "\r\n0\r\n\r\n",
                      http::status::payload_too_large}),
    [](const auto& info) { return std::string{info.param.name}; });

// Only requests addressed to this server by its loopback names are answered: a page that reaches
// it through a rebound DNS name names its own host.
struct AuthorityCase {
    const char* name;
    std::string request;
    http::status status;
};

void PrintTo(const AuthorityCase& c, std::ostream* os) { *os << c.name; }

class ServerAuthority : public ServerConnection, public ::testing::WithParamInterface<AuthorityCase> {};

// The body is compared only for 200, since a refused request never gets to the /hello handler.
TEST_P(ServerAuthority, AnswersOnlyItsOwnNames) {
    Connection connection{server_.port()};
    connection.send(GetParam().request);
    const auto answer = connection.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->result(), GetParam().status);
    if (GetParam().status == http::status::ok) {
        EXPECT_EQ(answer->body(), "hello");
    }
}

// host_line brings its own line ending and the last "\r\n" closes the header. An empty host_line
// therefore gives a request with no Host field, and two fields can be passed as one string.
std::string get_hello(std::string_view host_line, std::string_view target = "/hello") {
    return "GET " + std::string{target} + " HTTP/1.1\r\n" + std::string{host_line} + "\r\n";
}

// An absolute target outranks the Host field in both directions: it rescues a foreign Host and
// condemns a correct one. Near misses guard against comparing prefixes: with port 5000, OtherPort
// sends localhost:50001, and LoopbackAsPrefix starts with the right address but goes on into
// another name.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerAuthority,
    ::testing::Values(
        AuthorityCase{"Loopback", get_hello("Host: 127.0.0.1:{port}\r\n"), http::status::ok},
        AuthorityCase{"Localhost", get_hello("Host: localhost:{port}\r\n"), http::status::ok},
        AuthorityCase{"LocalhostInCapitals", get_hello("Host: LocalHost:{port}\r\n"), http::status::ok},
        AuthorityCase{"AbsoluteTargetNamesItself", get_hello("Host: evil.example\r\n", "http://localhost:{port}/hello"),
                      http::status::ok},
        AuthorityCase{"NoHost", get_hello(""), http::status::misdirected_request},
        AuthorityCase{"EmptyHost", get_hello("Host: \r\n"), http::status::misdirected_request},
        AuthorityCase{"NoPort", get_hello("Host: 127.0.0.1\r\n"), http::status::misdirected_request},
        AuthorityCase{"OtherPort", get_hello("Host: localhost:{port}1\r\n"), http::status::misdirected_request},
        AuthorityCase{"OtherHost", get_hello("Host: evil.example:{port}\r\n"), http::status::misdirected_request},
        AuthorityCase{"LoopbackAsPrefix", get_hello("Host: 127.0.0.1.evil.example:{port}\r\n"),
                      http::status::misdirected_request},
        AuthorityCase{"OtherLoopbackAddress", get_hello("Host: 127.0.0.2:{port}\r\n"), http::status::misdirected_request},
        AuthorityCase{"WithUserInfo", get_hello("Host: evil@localhost:{port}\r\n"), http::status::misdirected_request},
        AuthorityCase{"AbsoluteTargetNamesAnother", get_hello("Host: {authority}\r\n", "http://evil.example:{port}/hello"),
                      http::status::misdirected_request},
        // RFC 9112: more than one Host is 400, whichever comes first.
        AuthorityCase{"TwoHostsOwnFirst", get_hello("Host: {authority}\r\nHost: evil.example\r\n"), http::status::bad_request},
        AuthorityCase{"TwoHostsBothOwn", get_hello("Host: {authority}\r\nHost: {authority}\r\n"), http::status::bad_request}),
    [](const auto& info) { return std::string{info.param.name}; });

// The accepting side of the limit: 1024 * 1024 is 1048576 bytes, and one byte more is refused in
// the malformed table.
TEST_F(ServerConnection, AcceptsABodyOfExactlyTheDefaultLimit) {
    Request request = make_request(http::verb::post, "/echo");
    request.body() = std::string(1024 * 1024, 'x');
    EXPECT_EQ(fetch(server_.port(), request).body(), "1048576");
}

// Bodies held by all connections together are bounded: one that finds no room is refused with
// 503, and the room comes back when the request holding it is done.
TEST(ServerBodyBudget, ABodyBeyondTheRoomOfAllConnectionsIsRefused) {
    ConnectionLimits limits = test::short_limits();
    // Longer than the whole test should take, so that the holder's unfinished body is not timed
    // out while its room is still needed.
    limits.body_timeout = 10s;
    // 102400 bytes in all. The holder takes 61440 and leaves 40960: too little for a second 61440,
    // enough for the 30720 that follows. The final 92160 fits only if the holder's share has come
    // back.
    limits.max_request_bodies = 100 * 1024;
    TestServer server{test_router(), limits};

    Connection holder{server.port()};
    // Only three bytes of the body are sent. The next request can be refused only if room is taken
    // by the declared length and not by the bytes that have arrived.
    holder.send("POST /echo HTTP/1.1\r\nHost: {authority}\r\nContent-Length: 61440\r\n\r\nabc");
    std::this_thread::sleep_for(100ms);  // the header is read and its room taken

    Connection refused{server.port()};
    // No body follows, so the 503 has to come from the header alone.
    refused.send("POST /echo HTTP/1.1\r\nHost: {authority}\r\nContent-Length: 61440\r\n\r\n");
    const auto busy = refused.receive();
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->result(), http::status::service_unavailable);
    EXPECT_TRUE(refused.closed_by_server());

    Request small = make_request(http::verb::post, "/echo");
    small.body() = std::string(30 * 1024, 'x');
    EXPECT_EQ(fetch(server.port(), small).body(), "30720");  // what is left is still there

    // Three bytes went out with the header; these complete the 61440 and let the handler answer.
    holder.send(std::string(61440 - 3, 'x'));
    const auto held = holder.receive();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->body(), "61440");
    std::this_thread::sleep_for(100ms);  // the server finishes with the request after answering it
    Request large = make_request(http::verb::post, "/echo");
    large.body() = std::string(90 * 1024, 'x');
    EXPECT_EQ(fetch(server.port(), large).body(), "92160");  // all of it came back
}

// A client that stops mid-request, or never starts one, holds nothing up and is dropped
// once its timeout (300 ms here) has passed.
struct StallCase {
    // The bytes are sent once and then the client falls silent; an empty string is a client that
    // connects and says nothing.
    const char* name;
    std::string bytes;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class ServerStalledClient : public ServerConnection, public ::testing::WithParamInterface<StallCase> {};

// The order matters: the first check runs while the stalled connection is still open, then the
// test waits for the server to drop it, and the last check shows that dropping it did no harm.
TEST_P(ServerStalledClient, IsClosedWhileOthersAreServed) {
    Connection stalled{server_.port()};
    stalled.send(GetParam().bytes);
    expect_still_serving();
    EXPECT_TRUE(stalled.closed_by_server());
    expect_still_serving();
}

// Each case stops at a different stage of reading. The HTTP/2 preface lacks just its last "\n", so
// it is neither complete nor wrong yet, and the unfinished body has 3 of its 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerStalledClient,
    ::testing::Values(StallCase{"Idle", ""},
                      StallCase{"HalfRequestLine", "GET /hel"},
                      StallCase{"Http2PrefaceCutShort", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r"},
                      StallCase{"HeaderNotFinished", "GET /hello HTTP/1.1\r\nHost: {authority}\r\n"},
                      StallCase{"BodyNotFinished", "POST /echo HTTP/1.1\r\nHost: {authority}\r\nContent-Length: 10\r\n\r\nabc"}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST_F(ServerConnection, ASlowHandlerDoesNotHoldUpOtherConnections) {
    // The gate is shared by the whole process and stays open after this test, so it is shut again
    // here in case the tests are repeated.
    gate_open = false;
    Connection waiting{server_.port()};
    waiting.send(make_request(http::verb::get, "/block"));
    expect_still_serving();
    // Opened only after the other connection was answered. Opening it earlier would let the
    // handler finish first and the test would prove nothing.
    gate_open = true;
    const auto answer = waiting.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body(), "unblocked");
}

TEST_F(ServerConnection, AHandlerThatThrowsIsAnswered500AndLogged) {
    Connection connection{server_.port()};
    // Capturing starts before the request is sent and the text is read once the answer is in, so
    // the test also relies on the failure being logged before the response goes out.
    test::DiagnosticsCapture diagnostics;
    connection.send(make_request(http::verb::get, "/throw"));
    const auto answer = connection.receive();
    const std::string logged = diagnostics.text();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->result(), http::status::internal_server_error);
    // The prefix is added by the on_failure callback in test_router; the log line carries the
    // method, the target and the bare message.
    EXPECT_EQ(answer->body(), "failed: handler failure");
    EXPECT_EQ(logged, "Request failed: GET /throw: handler failure\n");
    // The connection goes on, and so does the server.
    connection.send(make_request(http::verb::get, "/hello"));
    const auto next = connection.receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->body(), "hello");
    expect_still_serving();
}

TEST_F(ServerConnection, AnswersExpectContinueBeforeTheBody) {
    Connection connection{server_.port()};
    connection.send("POST /echo HTTP/1.1\r\nHost: {authority}\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    // The interim 100 arrives as a response of its own. The body is held back until then, so a
    // server that waited for the body first would leave both sides waiting.
    const auto interim = connection.receive();
    ASSERT_TRUE(interim.has_value());
    EXPECT_EQ(interim->result(), http::status::continue_);
    connection.send("hello");
    const auto answer = connection.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body(), "5");
}

// Children of the application (the web engine's processes, launchers) must not inherit the
// server's sockets: an inherited listener would keep the port from a restarted application.
TEST_F(ServerConnection, ItsSocketsAreCloseOnExec) {
    // The server runs in this process, so /proc/self/fd lists its sockets next to the client's.
    // Waiting for an answer makes sure the connection has been accepted before the descriptors are
    // counted.
    Connection connection{server_.port()};
    connection.send(make_request(http::verb::get, "/hello"));
    ASSERT_TRUE(connection.receive().has_value());

    int server_sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator{"/proc/self/fd"}) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // Files, pipes and the descriptor of the directory being read fail getsockname and are
        // passed over, as are sockets of other families.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) continue;
        // An accepted socket has the listener's port as its local port. The client end has that
        // port as its peer and another one locally, which is how the two ends are told apart.
        if (ntohs(local.sin_port) != server_.port()) continue;  // the test's own client socket
        ++server_sockets;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
    }
    EXPECT_EQ(server_sockets, 2);  // the listener and the accepted connection
}

// At the descriptor limit, connections that send nothing must not lock everyone else out. The
// server runs here under a small limit; the flood and the request that must still be answered
// come from a child process, so they do not count against it.
TEST(ServerUnderIdleFlood, StillAnswersAtTheDescriptorLimit) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // The child has to open more than 400 sockets, so it needs more than the small limit allows.
    if (original.rlim_max < 1024) GTEST_SKIP() << "hard descriptor limit below 1024";
    // Only the soft limit goes down. An unprivileged process cannot raise a lowered hard limit
    // again, and the original is restored at the end.
    rlimit small{256, original.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    // The child reports through a pipe because a failed expectation there would be recorded in its
    // own copy of the test state, out of the parent's sight.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    {
        TestServer server{test_router()};  // the default limits, as the application has them
        // Only the calling thread goes on in the child, so the server keeps running in the parent
        // alone and the child acts purely as a client.
        const pid_t flood = ::fork();
        if (flood == 0) {
            ::setrlimit(RLIMIT_NOFILE, &original);
            std::vector<std::unique_ptr<Connection>> idle;
            // 400 connections are more than the 256 descriptors the server's process may have, so
            // it cannot hold all of them at once. Keeping them in the vector leaves them open
            // while the real request is made.
            for (int i = 0; i < 400; ++i) idle.push_back(std::make_unique<Connection>(server.port()));
            Connection asking{server.port(), 5s};
            const auto start = std::chrono::steady_clock::now();
            asking.send(make_request(http::verb::get, "/hello"));
            const auto answer = asking.receive();
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            const std::string outcome =
                answer && answer->body() == "hello" ? "answered in " + std::to_string(waited.count()) + " ms" : "no answer";
            // Written straight to the descriptor, with no stream that would need flushing, because
            // _exit comes next. That call skips destructors, so the child does not try to shut
            // down its copy of the server.
            [[maybe_unused]] auto written = ::write(report[1], outcome.data(), outcome.size());
            ::_exit(0);
        }
        ::close(report[1]);
        std::string outcome;
        char chunk[64];
        // read returns 0 once no writer is left. That is why the parent closed its own writing end
        // first: with it open, this loop would go on waiting after the child had exited.
        for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) outcome.append(chunk, static_cast<std::size_t>(n));
        ::close(report[0]);
        ::waitpid(flood, nullptr, 0);
        ::setrlimit(RLIMIT_NOFILE, &original);
        // If the child dies before reporting, outcome is empty and this fails as well.
        EXPECT_TRUE(outcome.starts_with("answered")) << outcome;
        std::cerr << "with 400 idle connections at a limit of 256 descriptors: " << outcome << "\n";
    }
}

TEST(ServerConnectionCap, ClosesTheLongestIdleConnectionToMakeRoom) {
    ConnectionLimits limits;
    // Three idle connections fill the cap, so the fetch below is the fourth and needs a place. It
    // goes to the one that has waited longest, and the second connection must still work
    // afterwards.
    limits.max_connections = 3;
    TestServer server{test_router(), limits};
    Connection oldest{server.port()};
    std::this_thread::sleep_for(50ms);  // so that it has waited longest
    Connection second{server.port()};
    Connection third{server.port()};
    // Gives the server time to accept the third connection, so that the cap is reached before the
    // fetch arrives.
    std::this_thread::sleep_for(50ms);
    const Response answer = fetch(server.port(), make_request(http::verb::get, "/hello"));
    EXPECT_EQ(answer.body(), "hello");
    EXPECT_TRUE(oldest.closed_by_server());
    second.send(make_request(http::verb::get, "/hello"));
    EXPECT_TRUE(second.receive().has_value());
}

// A header sent a few bytes at a time is cut off at the header timeout, however steadily the
// bytes come.
TEST_F(ServerConnection, AHeaderThatTricklesIsCutOff) {
    Connection trickling{server_.port()};
    trickling.send("GET /hello HTTP/1.1\r\n");
    const auto start = std::chrono::steady_clock::now();
    bool cut_off = false;
    // The loop lasts at most 30 * 50 ms = 1500 ms. Each line is a valid field sent well within the
    // timeout, so a timer restarted by arriving bytes would never run out and cut_off would stay
    // false.
    for (int i = 0; i < 30 && !cut_off; ++i) {
        try {
            trickling.send("X-Slow: 1\r\n");
        } catch (const boost::system::system_error&) {
            // The first send after the server has closed can still succeed, as the kernel just
            // queues the bytes; the error shows on a later one. The loop therefore tries again
            // until a send throws.
            cut_off = true;
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(cut_off);
    // Above the 300 ms timeout to allow for a slow machine, yet below the 1500 ms the whole loop
    // would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
}

// Between requests a kept-alive connection may wait longer than a header may take.
TEST(ServerKeepAlive, WaitsLongerForTheNextRequestThanForAHeader) {
    ConnectionLimits limits;
    // The pause of 600 ms below lies between the two limits: three times what a header may take,
    // but well under the 2 s of idling. Using the header timeout between requests would lose the
    // second one.
    limits.header_timeout = 200ms;
    limits.idle_timeout = 2s;
    TestServer server{test_router(), limits};
    Connection connection{server.port()};
    for (int i = 0; i < 2; ++i) {
        connection.send(make_request(http::verb::get, "/hello"));
        const auto answer = connection.receive();
        ASSERT_TRUE(answer.has_value()) << "request " << i;
        std::this_thread::sleep_for(600ms);
    }
    // After the last pause nothing more is sent, so the idle timeout has to end the connection:
    // waiting longer does not mean waiting forever.
    EXPECT_TRUE(connection.closed_by_server());
}

}  // namespace
}  // namespace gridlark
