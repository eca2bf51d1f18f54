#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

#include "body_budget.hpp"
#include "http2_output.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/http/router.hpp"

struct nghttp2_session;

namespace gridlark {

// The protocol side of one HTTP/2 connection, without I/O: bytes from the client go in, bytes for
// the client come out, and every complete request goes through the one router path
// (`dispatch`). nghttp2 does the framing, HPACK and flow control; this is the glue.
//
// Limits: 100 concurrent streams, 8 KiB of header list (431), 1 MiB of body per request (413)
// and, as on an HTTP/1.x connection, 1 MiB of request bodies held at once by one connection, all
// of it room taken from the server's `bodies` (beyond either, new data is refused with
// RST_STREAM), as many running handlers as streams.
//
// Authority: the request names its host in `:authority`, or else in `host`; when both are there
// they must agree (400), and more than one `host` is 400 too. That host must be this server (421),
// and so must one that an absolute-form `:path` names. A stream answered before its request ended
// is reset (NO_ERROR) once the answer is out. A connection that breaks the protocol or floods
// gets GOAWAY.
//
// Everything but the handlers runs on `strand`; the handlers run on `handlers`, as many at once as
// the streams allow, and hand their answers back through the strand.
class Http2Exchange : public std::enable_shared_from_this<Http2Exchange> {
public:
    using clock = std::chrono::steady_clock;
    using Strand = boost::asio::strand<boost::asio::any_io_executor>;

    // nullptr when nghttp2 cannot make a session (out of memory).
    static std::shared_ptr<Http2Exchange> create(Strand strand, boost::asio::any_io_executor handlers,
                                                 std::shared_ptr<const Router> router, std::shared_ptr<BodyBudget> bodies,
                                                 std::uint16_t port);
    ~Http2Exchange();
    Http2Exchange(const Http2Exchange&) = delete;
    Http2Exchange& operator=(const Http2Exchange&) = delete;

    // Takes what the client sent, the connection preface first. False when the connection is
    // broken: what `take_output` still gives (GOAWAY) is the last thing to send.
    bool receive(std::span<const std::uint8_t> bytes);
    // Gathers what is ready to be sent into `output()`, as much as one write takes. False when the
    // session failed and the connection must simply end.
    bool take_output();
    // What `take_output` gathered, empty when nothing was ready. The bodies it refers to are kept
    // until `output_written`.
    std::span<const boost::asio::const_buffer> output() { return output_.buffers(); }
    // The write of `output()` is over, done or failed.
    void output_written();
    // Whether the session wants more from the client, or has more to send; neither: it is over.
    bool wants_read() const;
    bool wants_write() const;

    // No stream open and no handler running.
    bool is_idle() const;
    // The earliest time by which the client must finish a header or a body it began, or take an
    // answer it is sent; nullopt when no stream waits on the client.
    std::optional<clock::time_point> client_deadline(const ConnectionLimits& limits) const;

    // Called on the strand whenever an answer is ready to send.
    void on_answer_ready(std::function<void()> wake);
    // The connection is gone: answers still to come are dropped.
    void abandon();

private:
    // A request as it arrives, then its answer as it leaves. nghttp2 keeps a pointer to it as the
    // stream's user data.
    struct Stream {
        enum class Phase { header, body, handled, answering };
        explicit Stream(std::int32_t stream_id) : id(stream_id) {}
        std::int32_t id;
        std::list<Stream>::iterator position;  // in `streams_`
        Phase phase = Phase::header;
        clock::time_point phase_began = clock::now();
        Request request;
        std::string method, path, authority;
        std::size_t header_bytes = 0;
        bool header_too_large = false;
        Reply reply;
        std::size_t body_sent = 0;
    };
    struct Callbacks;

    Http2Exchange(Strand strand, boost::asio::any_io_executor handlers, std::shared_ptr<const Router> router,
                  std::shared_ptr<BodyBudget> bodies, std::uint16_t port);

    Stream* find(std::int32_t stream_id) const;
    void open(std::int32_t stream_id);
    void close(Stream& stream);
    void refuse(Stream& stream, http::status status);
    // Why the request cannot be routed as it names its host, or nothing when it can.
    std::optional<Reply> authority_refusal(const Stream& stream, const Request& request) const;
    bool hold_body(std::size_t bytes);
    void request_complete(Stream& stream);
    void answer(Stream& stream, Reply reply);
    void release_body(std::size_t bytes);

    nghttp2_session* session_ = nullptr;
    Strand strand_;
    boost::asio::any_io_executor handlers_;
    std::shared_ptr<const Router> router_;
    std::shared_ptr<BodyBudget> bodies_;
    std::uint16_t port_;
    std::list<Stream> streams_;
    // Closed streams whose answers the output still refers to, until it is written.
    std::list<Stream> retired_;
    Http2Output output_;
    std::size_t handlers_running_ = 0;
    std::size_t bodies_held_ = 0;
    std::size_t empty_data_frames_ = 0;
    std::function<void()> wake_;
    bool abandoned_ = false;
};

}  // namespace gridlark
