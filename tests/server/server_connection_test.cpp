// How the server treats connections: keep-alive, concurrency, limits and malformed input.
#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "gridlark/server/listener.hpp"
#include "gridlark/server/server.hpp"
#include "test_server.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::Connection;
using test::fetch;
using test::make_request;
using test::TestServer;

// Drives the server with a small router of its own, so that what is observed comes from the
// handling of connections and not from the API. Most tests write raw bytes or requests to a
// connection, read the answers, and then check whether the connection stays open. Where one client
// misbehaves or waits, a second connection shows that the server still answers others. The last
// two tests leave this router aside and start the whole application on a port, once with success
// and once on a port already in use.
Response text(std::string body) {
    // Beast writes the HTTP version as a number, 11 for HTTP/1.1.
    Response response{http::status::ok, 11};
    response.set(http::field::content_type, "text/plain");
    response.body() = std::move(body);
    return response;
}

// Opened by the test to let the handler of /block finish.
std::atomic<bool> gate_open{false};

Router test_router() {
    Router router;
    router
        .route(http::verb::get, "/hello",
               [](const Request&, const RouteParams&) -> asio::awaitable<Response> { co_return text("hello"); })
        .route(http::verb::post, "/echo",
               [](const Request& request, const RouteParams&) -> asio::awaitable<Response> {
                   // Answers with the number of body bytes, not the body, which keeps the checks
                   // short even for a body of a megabyte.
                   co_return text(std::to_string(request.body().size()));
               })
        .route(http::verb::get, "/block",
               [](const Request&, const RouteParams&) -> asio::awaitable<Response> {
                   asio::steady_timer timer{co_await asio::this_coro::executor};
                   // Each wait hands the thread back to the server, so other connections can be
                   // served meanwhile; a blocking sleep would hold the thread.
                   while (!gate_open) {
                       timer.expires_after(5ms);
                       co_await timer.async_wait(asio::use_awaitable);
                   }
                   co_return text("unblocked");
               })
        .route(http::verb::get, "/throw", [](const Request&, const RouteParams&) -> asio::awaitable<Response> {
            throw std::runtime_error("handler failure");
            // Not reached; it is there to make the lambda a coroutine, so that the exception
            // arises when the handler is awaited.
            co_return text("never");
        });
    return router;
}

class ServerConnection : public ::testing::Test {
protected:
    // A shorter read timeout lets the stalled-client tests finish quickly. The other limits keep
    // their defaults, which the size cases rely on.
    static ConnectionLimits short_limits() {
        ConnectionLimits limits;
        limits.read_timeout = 300ms;
        return limits;
    }
    // Uses a connection of its own, so it says something about the server and nothing about the
    // connection under test.
    void expect_still_serving() {
        const Response answer = fetch(server_.port(), make_request(http::verb::get, "/hello"));
        EXPECT_EQ(answer.body(), "hello");
    }
    // An ordinary member, so every test gets a new server. Connections made in a test body are
    // closed before it is destroyed.
    TestServer server_{test_router(), short_limits()};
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

TEST_F(ServerConnection, AnswersPipelinedRequestsInOrder) {
    Connection connection{server_.port()};
    // All three requests go out in one write, so the server must keep the bytes it has read past
    // the end of one request for the next. The first and last echo differ in framing: a declared
    // length of 3, and one chunk of 2 bytes.
    connection.send(
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
        "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"
        "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n");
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

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ServerConnectionClose : public ServerConnection, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ServerConnectionClose, FollowsTheClientsChoice) {
    Connection connection{server_.port()};
    connection.send(GetParam().request);
    const auto answer = connection.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body(), "hello");
    // The header must announce what the server then does; the branches below check that it does
    // so.
    EXPECT_EQ(answer->keep_alive(), GetParam().stays_open);
    if (GetParam().stays_open) {
        connection.send(GetParam().request);
        EXPECT_TRUE(connection.receive().has_value());
    } else {
        EXPECT_TRUE(connection.closed_by_server());
    }
}

// HTTP/1.1 keeps a connection open unless told to close it, and HTTP/1.0 closes it unless asked to
// keep it alive, so each version appears with its default and with the opposite.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerConnectionClose,
    ::testing::Values(CloseCase{"Http11", "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n", true},
                      CloseCase{"Http11Close", "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", false},
                      CloseCase{"Http10", "GET /hello HTTP/1.0\r\n\r\n", false},
                      CloseCase{"Http10KeepAlive", "GET /hello HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true}),
    [](const auto& info) { return std::string{info.param.name}; });

// Requests that are not acceptable HTTP get a 4xx and a closed connection; the server goes on.
struct MalformedCase {
    const char* name;
    std::string bytes;
    http::status status;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class ServerMalformed : public ServerConnection, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(ServerMalformed, RejectsAndCloses) {
    Connection connection{server_.port()};
    connection.send(GetParam().bytes);
    // The client must be able to read the refusal before the connection ends, even if the server
    // has not taken in everything that was sent.
    const auto answer = connection.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->result(), GetParam().status);
    EXPECT_EQ((*answer)[http::field::content_type], "text/plain; charset=utf-8");
    EXPECT_TRUE(connection.closed_by_server());
    expect_still_serving();
}

// The default body limit is 1 MiB, or 1048576 bytes. The declared length 1048577 is one byte over
// and is refused from the header alone, as no body follows. The chunk size 100001 is hexadecimal
// for the same 1048577. The header that never ends must be refused on its size, without waiting
// for its closing blank line.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerMalformed,
    ::testing::Values(
        MalformedCase{"GarbageRequestLine", "GARBAGE\r\n\r\n", http::status::bad_request},
        MalformedCase{"NoVersion", "GET /hello\r\n\r\n", http::status::bad_request},
        MalformedCase{"Http2Preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", http::status::bad_request},
        MalformedCase{"SpaceInTarget", "GET /he llo HTTP/1.1\r\nHost: x\r\n\r\n", http::status::bad_request},
        MalformedCase{"FieldWithoutColon", "GET /hello HTTP/1.1\r\nHost x\r\n\r\n", http::status::bad_request},
        MalformedCase{"BadContentLength", "POST /echo HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
                      http::status::bad_request},
        MalformedCase{"BadChunk", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                      http::status::bad_request},
        MalformedCase{"OversizedHeader",
                      "GET /hello HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n",
                      http::status::request_header_fields_too_large},
        MalformedCase{"HeaderThatNeverEnds", "GET /hello HTTP/1.1\r\nX-Big: " + std::string(64 * 1024, 'a'),
                      http::status::request_header_fields_too_large},
        MalformedCase{"DeclaredBodyOverTheDefaultLimit",
                      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\n",
                      http::status::payload_too_large},
        MalformedCase{"ChunkedBodyOverTheDefaultLimit",
                      "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" +
                          std::string(0x100001, 'x') + "\r\n0\r\n\r\n",
                      http::status::payload_too_large}),
    [](const auto& info) { return std::string{info.param.name}; });

// The limit is inclusive: 1048576 bytes pass here, and the table above refuses one more.
TEST_F(ServerConnection, AcceptsABodyOfExactlyTheDefaultLimit) {
    Request request = make_request(http::verb::post, "/echo");
    request.body() = std::string(1024 * 1024, 'x');
    EXPECT_EQ(fetch(server_.port(), request).body(), "1048576");
}

// A client that stops mid-request, or never starts one, holds nothing up and is dropped
// once the read timeout (300 ms here) has passed.
struct StallCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class ServerStalledClient : public ServerConnection, public ::testing::WithParamInterface<StallCase> {};

TEST_P(ServerStalledClient, IsClosedWhileOthersAreServed) {
    Connection stalled{server_.port()};
    stalled.send(GetParam().bytes);
    // Done while the stalled client is still connected, and repeated after it has been dropped.
    expect_still_serving();
    EXPECT_TRUE(stalled.closed_by_server());
    expect_still_serving();
}

// Each case stops at another stage of reading: before the first byte, within the request line,
// before the blank line that ends the header, and 3 bytes into a body of 10.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerStalledClient,
    ::testing::Values(StallCase{"Idle", ""},
                      StallCase{"HalfRequestLine", "GET /hel"},
                      StallCase{"HeaderNotFinished", "GET /hello HTTP/1.1\r\nHost: x\r\n"},
                      StallCase{"BodyNotFinished", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST_F(ServerConnection, ASlowHandlerDoesNotHoldUpOtherConnections) {
    // Closed before the request is sent, as an earlier run may have left it open and /block would
    // then answer at once.
    gate_open = false;
    Connection waiting{server_.port()};
    waiting.send(make_request(http::verb::get, "/block"));
    expect_still_serving();
    // Must come before the receive, which would otherwise wait for an answer that cannot arrive.
    // The check above is not fatal, so the gate is opened even if it fails.
    gate_open = true;
    const auto answer = waiting.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body(), "unblocked");
}

TEST_F(ServerConnection, AHandlerThatThrowsEndsOnlyItsConnection) {
    Connection connection{server_.port()};
    connection.send(make_request(http::verb::get, "/throw"));
    // No answer at all is expected: a bare router does not turn an exception into an error body,
    // as the application's API routes do.
    EXPECT_FALSE(connection.receive().has_value());
    expect_still_serving();
}

TEST_F(ServerConnection, AnswersExpectContinueBeforeTheBody) {
    Connection connection{server_.port()};
    connection.send("POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    // The interim answer is read as a response of its own. The body is held back until it has
    // arrived, so a server that waited for the body first would fail here.
    const auto interim = connection.receive();
    ASSERT_TRUE(interim.has_value());
    EXPECT_EQ(interim->result(), http::status::continue_);
    connection.send("hello");
    const auto answer = connection.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body(), "5");
}

TEST(StartServerOnPort, PrintsTheAddressAndServes) {
    asio::io_context io;
    ::testing::internal::CaptureStderr();
    // Port 0 lets the system pick a free port, so the test has to learn the number from the
    // printed line.
    asio::co_spawn(io,
                   start_server_on_port(std::make_shared<AppState>(::testing::TempDir()), std::make_shared<UpdateState>(),
                                        "token", 0),
                   asio::detached);
    io.poll();  // binds, prints and starts accepting
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const std::string prefix = "Server running at http://127.0.0.1:";
    ASSERT_TRUE(printed.starts_with(prefix)) << printed;
    ASSERT_TRUE(printed.ends_with("\n")) << printed;
    // stoi stops at the first character that is no digit, so the newline after the port does no
    // harm.
    const auto port = static_cast<std::uint16_t>(std::stoi(printed.substr(prefix.size())));

    // fetch blocks, so the server needs another thread. run can follow poll without a restart
    // because the pending accept still counts as work.
    std::thread runner{[&] { io.run(); }};
    const Response answer = fetch(port, make_request(http::verb::get, "/"));
    // The server goes on accepting, so run would not return by itself and join would hang without
    // this.
    io.stop();
    runner.join();
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_EQ(answer[http::field::content_type], "text/html");
}

TEST(StartServerOnPort, FailsWithTheBindErrorWhenThePortIsTaken) {
    asio::io_context io;
    // Holds a port chosen by the system for the whole test, which makes the second bind fail
    // without relying on a fixed number.
    auto taken = bind_loopback(io.get_executor(), 0);
    ASSERT_TRUE(taken.has_value());
    std::optional<ServerError> failure;
    asio::co_spawn(io,
                   start_server_on_port(std::make_shared<AppState>(::testing::TempDir()), std::make_shared<UpdateState>(),
                                        "token", taken->local_endpoint().port()),
                   [&](std::exception_ptr, ServerError error) { failure = std::move(error); });
    // No second thread is needed: when the bind fails the coroutine ends, no work is left, and run
    // returns after the completion handler has stored the error.
    io.run();
    ASSERT_TRUE(failure.has_value());
    // This is the system's own text for the error, passed on without a prefix.
    EXPECT_EQ(failure->message, "Address already in use");
}

}  // namespace
}  // namespace gridlark
