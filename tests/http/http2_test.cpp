// HTTP/2 with prior knowledge on the listener that serves HTTP/1.1: multiplexing, deadlines, and
// what bad input gets. The client here writes raw frames, so that it can misbehave; header blocks
// come from nghttp2's own encoder.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nghttp2/nghttp2.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "gridlark/http/listener.hpp"
#include "gridlark/http/responses.hpp"
#include "test_server.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;
using test::TestServer;

// The 24 bytes that a client with prior knowledge sends before its first frame; the
// PrefaceCutShort case stops after 20 of them.
constexpr std::string_view preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// These values go onto the wire as they stand, as the fourth byte of a frame, so the protocol
// fixes them.
enum FrameType : std::uint8_t {
    DATA = 0, HEADERS = 1, RST_STREAM = 3, SETTINGS = 4, PING = 6, GOAWAY = 7, WINDOW_UPDATE = 8, CONTINUATION = 9
};
// END_STREAM and ACK are the same bit, and the frame type decides which is meant. A check for
// END_STREAM must therefore look at the stream too: an acknowledged SETTINGS on stream 0 has the
// bit set as well.
enum Flag : std::uint8_t { END_STREAM = 1, ACK = 1, END_HEADERS = 4 };

// Lays out the 9-byte header (24-bit length, type, flags, stream id, all big-endian) and appends
// the payload. For example, frame(DATA, 0, 1, "abc") gives 00 00 03 00 00 00 00 00 01, then abc.
// Nothing is validated, which lets the tests build frames that break the protocol.
std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream, std::string_view payload = {}) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string bytes{char(length >> 16), char(length >> 8), char(length), char(type), char(flags),
                      char(stream >> 24), char(stream >> 16), char(stream >> 8), char(stream)};
    return bytes + std::string{payload};
}

// Big-endian, as WINDOW_UPDATE and RST_STREAM payloads need it: u32(1 << 20) gives 00 10 00 00.
std::string u32(std::uint32_t value) { return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)}; }

// A header block, each from a fresh encoder: blocks never refer to each other's table entries.
std::string header_block(const std::vector<std::pair<std::string, std::string>>& fields) {
    nghttp2_hd_deflater* deflater = nullptr;
    nghttp2_hd_deflate_new(&deflater, 4096);
    // The entries point into the strings of `fields` without copying them, so `fields` has to stay
    // unchanged until the block is encoded. The encoder keeps the order given, so callers put the
    // pseudo-headers first.
    std::vector<nghttp2_nv> list;
    for (const auto& [name, value] : fields)
        list.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                        reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                        NGHTTP2_NV_FLAG_NONE});
    // The bound is an upper limit on the encoded size; the block is cut to the bytes really
    // written further down. If encoding fails, n is negative and the block comes out empty.
    std::string block(nghttp2_hd_deflate_bound(deflater, list.data(), list.size()), '\0');
    const auto n = nghttp2_hd_deflate_hd(deflater, reinterpret_cast<std::uint8_t*>(block.data()), block.size(), list.data(),
                                         list.size());
    nghttp2_hd_deflate_del(deflater);
    block.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return block;
}

// Names the server's own address and port as :authority, because a request for another authority
// is not answered with the route's content.
std::string request_block(std::uint16_t port, std::string method, std::string path) {
    return header_block({{":method", std::move(method)},
                         {":scheme", "http"},
                         {":path", std::move(path)},
                         {":authority", "127.0.0.1:" + std::to_string(port)}});
}

// The empty SETTINGS frame leaves the client's protocol defaults in force: a window of 65535 bytes
// for each stream and a largest frame of 16384 bytes. The window test counts on the first of
// these.
std::string start() { return std::string{preface} + frame(SETTINGS, 0, 0); }

// One frame as parsed by RawClient::read: the payload excludes the 9-byte header, and the stream
// id has its reserved top bit cleared.
struct Frame {
    std::uint8_t type;
    std::uint8_t flags;
    std::uint32_t stream;
    std::string payload;
};

// What the server sent until it closed the connection or the wait ran out.
struct Outcome {
    std::vector<Frame> frames;
    bool closed = false;

    // A GOAWAY payload holds the last stream id in bytes 0 to 3 and the error code in bytes 4 to
    // 7. The casts through uint8_t keep a byte above 0x7f from being sign-extended into the higher
    // bits. The first GOAWAY with a full payload decides.
    std::optional<std::uint32_t> goaway_error() const {
        for (const Frame& f : frames)
            if (f.type == GOAWAY && f.payload.size() >= 8)
                return std::uint32_t(std::uint8_t(f.payload[4])) << 24 | std::uint32_t(std::uint8_t(f.payload[5])) << 16 |
                       std::uint32_t(std::uint8_t(f.payload[6])) << 8 | std::uint8_t(f.payload[7]);
        return std::nullopt;
    }
    // Counts over all streams, so a caller that means one stream must have only that one in
    // flight.
    std::size_t resets(std::uint32_t error) const {
        std::size_t n = 0;
        for (const Frame& f : frames) n += f.type == RST_STREAM && f.payload == u32(error);
        return n;
    }
    // Joins the stream's DATA payloads in order of arrival. A stream that sent none gives "", just
    // like one with an empty body.
    std::string data(std::uint32_t stream) const {
        std::string body;
        for (const Frame& f : frames)
            if (f.type == DATA && f.stream == stream) body += f.payload;
        return body;
    }
};

// A client that sends raw bytes (ignoring a connection the server already dropped) and reads frames.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) { socket_.connect(tcp::endpoint{asio::ip::make_address("127.0.0.1"), port}); }

    // Blocks until everything is written or the connection fails, and reads nothing meanwhile.
    // During a flood, the server's answers therefore pile up unread.
    void send(std::string_view bytes) {
        boost::system::error_code ignored;
        asio::write(socket_, asio::buffer(bytes), ignored);
    }

    // Frames until the server closes, `enough` says so, or `wait` has passed.
    Outcome read(std::chrono::milliseconds wait, const std::function<bool(const Outcome&)>& enough = {}) {
        // Each call starts with an empty outcome, so a second read reports only later frames; the
        // tests compare just the new part of a body.
        Outcome outcome;
        const auto give_up = std::chrono::steady_clock::now() + wait;
        std::string pending;
        std::array<char, 64 * 1024> chunk;
        for (;;) {
            // One chunk can hold several frames or only part of one. Whole frames are taken off
            // the front; a frame with length 5 waits until 14 bytes are there.
            while (pending.size() >= 9) {
                const std::size_t length = std::size_t(std::uint8_t(pending[0])) << 16 | std::size_t(std::uint8_t(pending[1])) << 8 |
                                           std::uint8_t(pending[2]);
                if (pending.size() < 9 + length) break;
                // The mask 0x7f drops the reserved top bit of the stream id, which is not part of
                // the number.
                outcome.frames.push_back({std::uint8_t(pending[3]), std::uint8_t(pending[4]),
                                          std::uint32_t(std::uint8_t(pending[5]) & 0x7f) << 24 |
                                              std::uint32_t(std::uint8_t(pending[6])) << 16 |
                                              std::uint32_t(std::uint8_t(pending[7])) << 8 | std::uint8_t(pending[8]),
                                          pending.substr(9, length)});
                pending.erase(0, 9 + length);
            }
            // Asked once before the first read and then after each chunk, when all its whole
            // frames are parsed, so the outcome may hold more than `enough` wanted.
            if (enough && enough(outcome)) return outcome;
            std::optional<boost::system::error_code> result;
            std::size_t n = 0;
            socket_.async_read_some(asio::buffer(chunk), [&](boost::system::error_code error, std::size_t read) {
                result = error;
                n = read;
            });
            // An io_context that has run out of work stays stopped; without the restart, the
            // second pass through the loop would return at once with no result.
            io_.restart();
            io_.run_until(give_up);
            // Time ran out with the read still pending. Its handler refers to `result`, `n` and
            // `chunk` on this stack frame, so it is cancelled and run to completion before
            // returning. `closed` stays false, which tells a timeout from a closed connection.
            if (!result) {
                socket_.cancel();
                io_.restart();
                io_.run();
                return outcome;
            }
            // End of stream and a connection reset count alike as closed.
            if (*result) {
                outcome.closed = true;
                return outcome;
            }
            pending.append(chunk.data(), n);
        }
    }

private:
    asio::io_context io_;
    tcp::socket socket_{io_};
};

// Shared between a test and the /block handler, which polls it while the test waits, hence atomic.
// The value outlives a test, so a test that uses /block first sets it to false.
std::atomic<bool> gate_open{false};

Response text(std::string body) { return text_response(http::status::ok, std::move(body)); }

// An answer of many frames, no two neighbouring bytes alike, so that a part sent twice or left out shows.
std::string large_body() {
    // At 200000 bytes, it is more than three default windows of 65535, and takes at least 13
    // frames of 16384.
    std::string body(200000, '\0');
    // Steps 7 letters at a time: a, h, o, v, c and so on, repeating after 26 bytes. A lost frame
    // of 16384 bytes shifts the rest by 4 places in that cycle, so the comparison fails.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i * 7 % 26);
    return body;
}

// The routes the tests share: a short answer, one larger than the window, one that returns the
// request body, and one that waits for gate_open.
Router test_router() {
    Router router;
    router.route(http::verb::get, "/hello", [](const Request&, const RouteParams&) -> asio::awaitable<Response> { co_return text("hello"); })
        .route(http::verb::get, "/large", [](const Request&, const RouteParams&) -> asio::awaitable<Response> { co_return text(large_body()); })
        .route(http::verb::post, "/echo",
               [](const Request& request, const RouteParams&) -> asio::awaitable<Response> { co_return text(request.body()); })
        .route(http::verb::get, "/block", [](const Request&, const RouteParams&) -> asio::awaitable<Response> {
            // Polls with a timer on the connection's executor rather than sleeping, since a sleep
            // would block the thread and so hold up the other streams that the test expects to go
            // on.
            asio::steady_timer timer{co_await asio::this_coro::executor};
            while (!gate_open) {
                timer.expires_after(5ms);
                co_await timer.async_wait(asio::use_awaitable);
            }
            co_return text("unblocked");
        });
    return router;
}

class Http2Connection : public ::testing::Test {
protected:

    // One GET over a fresh HTTP/2 connection; the body of the answer.
    std::string get_over_http2(const std::string& path) {
        RawClient client{server_.port()};
        client.send(start() + frame(HEADERS, END_HEADERS | END_STREAM, 1, request_block(server_.port(), "GET", path)));
        // Waits for END_STREAM on stream 1, whichever frame carries it. If it does not come within
        // 5 s, the partial body is returned and the caller's comparison fails.
        const Outcome outcome = client.read(5s, [](const Outcome& o) {
            return std::any_of(o.frames.begin(), o.frames.end(),
                               [](const Frame& f) { return f.stream == 1 && (f.flags & END_STREAM); });
        });
        return outcome.data(1);
    }

    // Opens new connections, one for HTTP/1.1 and one for HTTP/2, to show that the listener still
    // takes both after another client misbehaved.
    void expect_still_serving() {
        EXPECT_EQ(test::fetch(server_.port(), test::make_request(http::verb::get, "/hello")).body(), "hello");
        EXPECT_EQ(get_over_http2("/hello"), "hello");
    }

    // gtest builds the fixture anew for each test, so each one gets its own server and port. The
    // short limits let the deadline cases finish quickly.
    TestServer server_{test_router(), test::short_limits()};
};

TEST_F(Http2Connection, AnswersARequestAfterThePreface) {
    EXPECT_EQ(get_over_http2("/hello"), "hello");
}

TEST_F(Http2Connection, AnswersAPostWithItsBody) {
    RawClient client{server_.port()};
    // The request has no content-length, so only END_STREAM on the second DATA frame marks the end
    // of the body.
    client.send(start() + frame(HEADERS, END_HEADERS, 1, request_block(server_.port(), "POST", "/echo")) +
                frame(DATA, 0, 1, "abc") + frame(DATA, END_STREAM, 1, "def"));
    const Outcome outcome = client.read(5s, [](const Outcome& o) { return o.data(1) == "abcdef"; });
    EXPECT_EQ(outcome.data(1), "abcdef");
}

// A slow request holds up neither the other streams of its connection nor the connection.
TEST_F(Http2Connection, AnswersStreamsIndependently) {
    gate_open = false;
    RawClient client{server_.port()};
    // Client streams have odd, rising ids. The blocked request goes first, so that a server
    // working through them in order would never reach stream 3.
    client.send(start() + frame(HEADERS, END_HEADERS | END_STREAM, 1, request_block(server_.port(), "GET", "/block")) +
                frame(HEADERS, END_HEADERS | END_STREAM, 3, request_block(server_.port(), "GET", "/hello")));
    Outcome outcome = client.read(5s, [](const Outcome& o) { return o.data(3) == "hello"; });
    EXPECT_EQ(outcome.data(3), "hello");
    // Stream 1 was still waiting when stream 3 was answered; without this check, the gate might as
    // well have been open.
    EXPECT_EQ(outcome.data(1), "");
    gate_open = true;
    outcome = client.read(5s, [](const Outcome& o) { return o.data(1) == "unblocked"; });
    EXPECT_EQ(outcome.data(1), "unblocked");
}

// A large answer goes out as far as the client's window lets it, and the rest once the window
// opens; one the client cancels halfway ends only its own stream.
TEST_F(Http2Connection, SendsALargeAnswerAsTheWindowOpensAndDropsOneCancelledHalfway) {
    const std::string body = large_body();
    const std::size_t window = 65535;  // the default, for the stream and for the connection
    // Captures by value, because the predicate it returns outlives the arguments.
    const auto data_on = [](std::uint32_t stream, std::size_t bytes) {
        return [=](const Outcome& o) { return o.data(stream).size() >= bytes; };
    };
    RawClient client{server_.port()};
    client.send(start() + frame(HEADERS, END_HEADERS | END_STREAM, 1, request_block(server_.port(), "GET", "/large")));
    Outcome outcome = client.read(5s, data_on(1, window));
    // Equal, not merely a prefix: the server must stop at byte 65535 exactly.
    EXPECT_EQ(outcome.data(1), body.substr(0, window));

    // Both windows are used up, that of the connection (stream 0) and that of stream 1; opening
    // only one would leave the answer stuck at the other.
    client.send(frame(WINDOW_UPDATE, 0, 0, u32(1 << 20)) + frame(WINDOW_UPDATE, 0, 1, u32(1 << 20)));
    outcome = client.read(5s, data_on(1, body.size() - window));
    EXPECT_EQ(outcome.data(1), body.substr(window));

    // The connection's window still has 914111 bytes (1048576 less the 134465 just received), so
    // it is stream 3's own fresh window that stops this answer at 65535.
    client.send(frame(HEADERS, END_HEADERS | END_STREAM, 3, request_block(server_.port(), "GET", "/large")));
    outcome = client.read(5s, data_on(3, window));
    EXPECT_EQ(outcome.data(3), body.substr(0, window));
    // The window update after the reset would let the rest of the answer out if the server still
    // had it queued. The request on stream 5 shows that the connection survives the cancel.
    client.send(frame(RST_STREAM, 0, 3, u32(NGHTTP2_CANCEL)) + frame(WINDOW_UPDATE, 0, 3, u32(1 << 20)) +
                frame(HEADERS, END_HEADERS | END_STREAM, 5, request_block(server_.port(), "GET", "/hello")));
    outcome = client.read(5s, [](const Outcome& o) { return o.data(5) == "hello"; });
    EXPECT_EQ(outcome.data(5), "hello");
    EXPECT_EQ(outcome.data(3), "");
}

// The host a request names is :authority, or host without it; an absolute :path cannot stand in
// for either, whatever its scheme.
TEST_F(Http2Connection, AnswersOnlyForItsOwnAuthority) {
    const std::string own = "127.0.0.1:" + std::to_string(server_.port());
    const std::string misdirected = "This server answers only for";
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // `fields` lists only what differs from a plain GET of /hello. The absolute paths come with
    // the scheme ftp because nghttp2 insists on a leading slash in :path for http and https.
    const struct {
        const char* name;
        Fields fields;
        std::string answer;  // the start of the body; "reset" when nghttp2 itself refuses the stream
    } cases[] = {
        {"own authority", {{":authority", own}}, "hello"},
        {"host without authority", {{"host", own}}, "hello"},
        {"absolute path naming itself", {{":authority", own}, {":scheme", "ftp"}, {":path", "http://" + own + "/hello"}}, "hello"},
        {"other authority behind an absolute path naming this server",
         {{":authority", "evil.example"}, {":scheme", "ftp"}, {":path", "http://" + own + "/hello"}}, misdirected},
        {"absolute path naming another", {{":authority", own}, {":scheme", "ftp"}, {":path", "http://evil.example/hello"}}, misdirected},
        {"other authority", {{":authority", "evil.example:" + std::to_string(server_.port())}}, misdirected},
        {"other host without authority", {{"host", "evil.example"}}, misdirected},
        {"no authority at all", {}, "reset"},
        {"host differs from authority", {{":authority", own}, {"host", "evil.example"}}, "Bad Request"},
        {"two hosts", {{":authority", own}, {"host", own}, {"host", own}}, "reset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fields fields{{":method", "GET"}, {":scheme", "http"}, {":path", "/hello"}};
        for (const auto& [name, value] : c.fields) {
            // A pseudo-header replaces the default of the same name; anything else is appended. So
            // "two hosts" really sends two, and :authority, which has no default, still lands
            // before any host field, as pseudo-headers must.
            const auto same = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
            if (same != fields.end() && name.starts_with(':')) same->second = value;
            else fields.emplace_back(name, value);
        }
        // A new connection for each case, so that stream 1 is free again and one case's reset
        // cannot affect the next.
        RawClient client{server_.port()};
        client.send(start() + frame(HEADERS, END_HEADERS | END_STREAM, 1, header_block(fields)));
        const Outcome outcome = client.read(5s, [](const Outcome& o) {
            return std::any_of(o.frames.begin(), o.frames.end(),
                               [](const Frame& f) { return f.stream == 1 && ((f.flags & END_STREAM) || f.type == RST_STREAM); });
        });
        // A refused stream has no body to compare: exactly one RST_STREAM with PROTOCOL_ERROR is
        // expected instead.
        if (c.answer == "reset") {
            EXPECT_EQ(outcome.resets(NGHTTP2_PROTOCOL_ERROR), 1u) << c.name;
            continue;
        }
        EXPECT_TRUE(outcome.data(1).starts_with(c.answer)) << c.name << ": " << outcome.data(1);
    }
}

// `body` in DATA frames of the default largest frame size, the last one ending the stream if asked.
std::string data_frames(std::uint32_t stream, std::string_view body, bool end) {
    // A body of 60000 bytes becomes four frames, three of 16384 and one of 10848. An empty body
    // makes no frame at all, and so no END_STREAM either.
    std::string frames;
    for (std::size_t at = 0; at < body.size(); at += 16384) {
        const bool last = at + 16384 >= body.size();
        frames += frame(DATA, last && end ? END_STREAM : 0, stream, body.substr(at, 16384));
    }
    return frames;
}

// A POST whose body the connection holds, on stream `stream`, and the answer to it.
std::string post_on(RawClient& client, std::uint32_t stream, const std::vector<std::pair<std::string, std::string>>& fields,
                    const std::string& body) {
    // The caller must already have sent start() on this connection and must pass a higher odd
    // stream id each time.
    client.send(frame(HEADERS, END_HEADERS, stream, header_block(fields)) + data_frames(stream, body, true));
    const Outcome outcome = client.read(5s, [&](const Outcome& o) {
        return std::any_of(o.frames.begin(), o.frames.end(), [&](const Frame& f) {
            return f.stream == stream && ((f.flags & END_STREAM) || f.type == RST_STREAM);
        });
    });
    // Only this stream is in flight, so any REFUSED_STREAM seen is taken as its own. Other resets
    // show up as an empty or partial body.
    return outcome.resets(NGHTTP2_REFUSED_STREAM) > 0 ? "refused" : outcome.data(stream);
}

// Refused requests give their bodies back: a connection can go on sending after any number.
TEST_F(Http2Connection, RefusedRequestsReturnTheirBodiesToTheConnection) {
    const std::string own = "127.0.0.1:" + std::to_string(server_.port());
    // The host field contradicts :authority, which the server answers with "Bad Request".
    const std::vector<std::pair<std::string, std::string>> misnamed{
        {":method", "POST"}, {":scheme", "http"}, {":path", "/echo"}, {":authority", own}, {"host", "evil.example"}};
    const std::vector<std::pair<std::string, std::string>> good{{":method", "POST"}, {":scheme", "http"}, {":path", "/echo"}, {":authority", own}};
    RawClient client{server_.port()};
    client.send(start());
    std::uint32_t stream = 1;
    // More than the connection ever held at once: 80 bodies of 60 KB.
    for (int i = 0; i < 80; ++i, stream += 2) ASSERT_EQ(post_on(client, stream, misnamed, std::string(60000, 'x')), "Bad Request") << i;
    // Runs on stream 161, after 1 to 159. The client never opens its window here, and need not: 80
    // answers of 11 bytes plus these 30000 make 30880, below 65535.
    EXPECT_EQ(post_on(client, stream, good, std::string(30000, 'y')), std::string(30000, 'y'));
}

// Request bodies held by all connections together are bounded, over HTTP/2 as over HTTP/1.1.
TEST(Http2BodyBudget, ABodyBeyondTheRoomOfAllConnectionsIsRefused) {
    ConnectionLimits limits = test::short_limits();
    // Long enough that the holder's unfinished body is not dropped by the body deadline while the
    // other connection is tested.
    limits.body_timeout = 10s;
    // 102400 bytes in all. With 60000 held, 42400 are left: too few for the 45000 of the first
    // request, enough for the 15000 of the second.
    limits.max_request_bodies = 100 * 1024;
    TestServer server{test_router(), limits};
    const std::string own = "127.0.0.1:" + std::to_string(server.port());
    const std::vector<std::pair<std::string, std::string>> post{{":method", "POST"}, {":scheme", "http"}, {":path", "/echo"}, {":authority", own}};

    RawClient holder{server.port()};
    holder.send(start() + frame(HEADERS, END_HEADERS, 1, header_block(post)) + data_frames(1, std::string(60000, 'h'), false));
    // The wait also gives the server time to take in the held body before the other connection
    // competes for the room.
    holder.read(200ms);  // its body is held, unfinished

    RawClient other{server.port()};
    other.send(start());
    EXPECT_EQ(post_on(other, 1, post, std::string(45000, 'o')), "refused");
    EXPECT_EQ(post_on(other, 3, post, std::string(15000, 'o')), std::string(15000, 'o'));  // what is left is there
}

// Bad input: the connection is closed (after GOAWAY where the protocol allows one) or the stream
// reset, within a deadline of the test server (300 ms) or at once; other connections go on.
struct BadInputCase {
    const char* name;
    // A function rather than a string, because the table is built before a server, and so its
    // port, exists.
    std::function<std::string(std::uint16_t port)> bytes;
    std::optional<std::uint32_t> goaway;  // the GOAWAY's error code; nullopt: closed without one
    std::uint32_t refused_streams = 0;    // RST_STREAM(REFUSED_STREAM) expected at least
    // A flood's client does not read, so the GOAWAY may stay behind the answers it never took.
    bool goaway_may_be_lost = false;
};

// gtest calls this to print a parameter; without it, a failure would show the raw bytes of the
// struct.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class Http2BadInput : public Http2Connection, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(Http2BadInput, EndsTheConnectionOrStreamAndOthersGoOn) {
    const BadInputCase& bad = GetParam();
    RawClient client{server_.port()};
    const auto began = std::chrono::steady_clock::now();
    client.send(bad.bytes(server_.port()));
    // For cases without refused streams this is never true, so the read runs until the server
    // closes. The 10 s only keep a server that does not close from hanging the test.
    const Outcome outcome = client.read(10s, [&](const Outcome& o) {
        return bad.refused_streams > 0 && (o.resets(NGHTTP2_REFUSED_STREAM) >= bad.refused_streams || o.goaway_error());
    });
    const auto took = std::chrono::steady_clock::now() - began;
    if (bad.refused_streams > 0) {
        // Over the stream limit: refused one by one, or, once the limit is known to the client, GOAWAY.
        EXPECT_TRUE(outcome.resets(NGHTTP2_REFUSED_STREAM) >= bad.refused_streams ||
                    outcome.goaway_error() == NGHTTP2_PROTOCOL_ERROR)
            << outcome.resets(NGHTTP2_REFUSED_STREAM) << " streams refused";
    } else {
        EXPECT_TRUE(outcome.closed);
        // Where the GOAWAY may be lost, its absence is accepted, but one that did arrive must
        // still carry the right code. For the cases that expect nullopt, the comparison demands
        // that none was sent.
        if (!bad.goaway_may_be_lost || outcome.goaway_error()) {
            EXPECT_EQ(outcome.goaway_error(), bad.goaway);
        }
    }
    // Well above the 300 ms deadlines, to leave room for slow machines, yet far below the 10 s of
    // the read.
    EXPECT_LT(took, 3s);
    expect_still_serving();
}

// A flood is built whole before it is sent: 300000 PING frames of 17 bytes come to 5.1 MB.
std::string repeat(const std::string& bytes, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += bytes;
    return all;
}

// Inputs that merely stop midway expect nullopt, a close by deadline; those that break a rule or
// flood expect an error code. StreamFlood's nullopt is not compared, since its refused_streams
// selects the other branch. The names become test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, Http2BadInput,
    ::testing::Values(
        BadInputCase{"PrefaceCutShort", [](std::uint16_t) { return std::string{preface.substr(0, 20)}; }, std::nullopt},
        BadInputCase{"PrefaceThenNothing", [](std::uint16_t) { return std::string{preface}; }, std::nullopt},
        BadInputCase{"SettingsThenNoRequest", [](std::uint16_t) { return start(); }, std::nullopt},
        BadInputCase{"FrameBeforeSettings", [](std::uint16_t) { return std::string{preface} + frame(PING, 0, 0, std::string(8, 'p')); },
                     NGHTTP2_PROTOCOL_ERROR},
        BadInputCase{"MalformedHpack",
                     [](std::uint16_t) { return start() + frame(HEADERS, END_HEADERS | END_STREAM, 1, "\xff\xff\xff\xff\xff\xff"); },
                     NGHTTP2_COMPRESSION_ERROR},
        BadInputCase{"HpackTableOverItsLimit",
                     [](std::uint16_t port) {
                         // A dynamic table size update to 1 MiB, beyond the 4 KiB the server allows.
                         return start() + frame(HEADERS, END_HEADERS | END_STREAM, 1, "\x3f\xe1\xff\x3f" + request_block(port, "GET", "/hello"));
                     },
                     NGHTTP2_COMPRESSION_ERROR},
        BadInputCase{"HeaderThatNeverEnds",
                     [](std::uint16_t port) { return start() + frame(HEADERS, 0, 1, request_block(port, "GET", "/hello")); },
                     std::nullopt},
        BadInputCase{"ContinuationFlood",
                     [](std::uint16_t port) {
                         // No frame here sets END_HEADERS, so the header block stays open through
                         // all 20 continuations.
                         const std::string block = header_block({{"x-filler", std::string(100, 'x')}});
                         return start() + frame(HEADERS, 0, 1, request_block(port, "GET", "/hello")) +
                                repeat(frame(CONTINUATION, 0, 1, block), 20);
                     },
                     NGHTTP2_PROTOCOL_ERROR},
        BadInputCase{"BodyThatNeverEnds",
                     [](std::uint16_t port) {
                         return start() + frame(HEADERS, END_HEADERS, 1, request_block(port, "POST", "/echo")) + frame(DATA, 0, 1, "abc");
                     },
                     std::nullopt},
        BadInputCase{"EmptyDataFlood",
                     [](std::uint16_t port) {
                         // Empty DATA frames use up no flow-control window, so the window cannot
                         // stop them; the server has to count them.
                         return start() + frame(HEADERS, END_HEADERS, 1, request_block(port, "POST", "/echo")) +
                                repeat(frame(DATA, 0, 1), 1000);
                     },
                     NGHTTP2_ENHANCE_YOUR_CALM},
        BadInputCase{"StreamFlood",
                     [](std::uint16_t port) {
                         std::string bytes = start();
                         // Opens 200 streams, ids 1 to 399. Without END_STREAM each request stays
                         // unfinished and keeps counting against the stream limit.
                         for (std::uint32_t stream = 1; stream < 400; stream += 2)
                             bytes += frame(HEADERS, END_HEADERS, stream, request_block(port, "POST", "/echo"));
                         return bytes;
                     },
                     std::nullopt, 100},
        BadInputCase{"ResetFlood",
                     [](std::uint16_t port) {
                         std::string bytes = start();
                         // 2000 requests, each cancelled at once. A cancelled stream no longer
                         // counts as open, so the limit on concurrent streams alone would not end
                         // this.
                         for (std::uint32_t stream = 1; stream < 4000; stream += 2)
                             bytes += frame(HEADERS, END_HEADERS | END_STREAM, stream, request_block(port, "GET", "/hello")) +
                                      frame(RST_STREAM, 0, stream, u32(NGHTTP2_CANCEL));
                         return bytes;
                     },
                     NGHTTP2_INTERNAL_ERROR},  // nghttp2's own rate limit
        BadInputCase{"PingFlood", [](std::uint16_t) { return start() + repeat(frame(PING, 0, 0, std::string(8, 'p')), 300000); },
                     NGHTTP2_ENHANCE_YOUR_CALM, 0, true},
        BadInputCase{"SettingsFlood", [](std::uint16_t) { return start() + repeat(frame(SETTINGS, 0, 0), 400000); },
                     NGHTTP2_ENHANCE_YOUR_CALM, 0, true}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace gridlark
