/*
 * Turns the bytes of one HTTP/2 connection into requests for the router, and the replies back into
 * frames, with nghttp2 keeping the protocol state. The callbacks run inside receive, fill a Stream
 * and pass it to request_complete, which starts a handler on another executor; its completion
 * comes back through the strand to answer, which queues the response. take_output then collects
 * frames until the output is full, and output_written must follow once they are written, because
 * the output refers to reply bodies instead of copying them. Request bodies are charged to the
 * connection and to a shared budget until they are released.
 */
#include "http2_exchange.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nghttp2/nghttp2.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>

#include "dispatch.hpp"
#include "gridlark/http/request_target.hpp"
#include "gridlark/http/responses.hpp"

namespace gridlark {
namespace {

// Bounds two things: the open streams announced to the client, and the handlers running at once,
// including those whose stream is already gone.
constexpr std::uint32_t max_streams = 100;
// The HTTP/1.x limits, beast's defaults.
constexpr std::size_t max_header_list = 8 * 1024;
constexpr std::size_t max_body = 1024 * 1024;
// Request bodies a connection holds at once, its streams together: being received or handled.
// As much as one HTTP/1.x connection may hold.
constexpr std::size_t max_bodies_held = max_body;
// DATA frames that carry nothing and end nothing: a client has no use for more than a few.
constexpr std::size_t max_empty_data_frames = 100;
constexpr std::uint32_t initial_window = 65535;
constexpr std::size_t frame_header_size = 9;

// The view borrows nghttp2's memory, which is valid only during the callback, so whatever is kept
// has to be copied.
std::string_view as_text(const std::uint8_t* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// The view points into the reply, so it holds only while that reply is neither moved nor replaced.
std::string_view body_of(const Reply& reply) {
    return std::visit([](const auto& response) { return std::string_view{response.body().data(), response.body().size()}; },
                      reply);
}

// Fields that describe an HTTP/1.x connection, which HTTP/2 forbids.
bool is_connection_specific(std::string_view name) {
    // The comparison is exact, so the name must be in lower case already; answer converts it
    // first.
    return name == "connection" || name == "keep-alive" || name == "proxy-connection" || name == "transfer-encoding" ||
           name == "upgrade";
}

// Without the no-copy flags nghttp2 copies name and value when the response is submitted, so both
// need to live only until that call returns. The casts are there because the struct's pointers are
// not const.
nghttp2_nv header_field(std::string_view name, std::string_view value) {
    return {const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(name.data())),
            const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(value.data())), name.size(), value.size(),
            NGHTTP2_NV_FLAG_NONE};
}

// The answer to a request over a limit, as HTTP/1.x gives it.
Response rejection(http::status status) { return text_response(status, std::string{http::obsolete_reason(status)}); }

// nghttp2 calls back into C++ that may throw (allocation); an exception must not cross it.
template <class Work>
int guarded(Work&& work) noexcept {
    try {
        work();
        return 0;
    } catch (...) {
        // This code makes nghttp2 give up on the session: the call that ran the callback returns
        // an error, which receive and take_output report as false.
        return NGHTTP2_ERR_CALLBACK_FAILURE;
    }
}

}  // namespace

// The C entry points that nghttp2 calls, static so that they fit its function pointers.
// `user_data` is the raw exchange pointer given in create, which is valid for as long as the
// session because the exchange's destructor deletes the session.
struct Http2Exchange::Callbacks {
    static Http2Exchange& self(void* user_data) { return *static_cast<Http2Exchange*>(user_data); }

    static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
        // Trailers arrive in a HEADERS frame too, but under another category, and must not open a
        // second Stream.
        if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
        return guarded([&] { self(user_data).open(frame->hd.stream_id); });
    }

    static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_length,
                         const std::uint8_t* value, std::size_t value_length, std::uint8_t, void* user_data) {
        Stream* stream = self(user_data).find(frame->hd.stream_id);
        if (!stream || stream->phase != Stream::Phase::header) return 0;  // trailers are not kept
        // Counted as SETTINGS_MAX_HEADER_LIST_SIZE counts; beyond the limit nothing more is kept.
        stream->header_bytes += name_length + value_length + 32;
        // The total only grows, so every later field of this request is dropped as well. Fields of
        // 62 bytes each, the 32 included, fit 132 times (8184) and exceed the limit with the 133rd
        // (8246). The refusal waits for on_frame_recv, when the header block is complete.
        if (stream->header_bytes > max_header_list) {
            stream->header_too_large = true;
            return 0;
        }
        const std::string_view field = as_text(name, name_length);
        const std::string_view text = as_text(value, value_length);
        return guarded([&] {
            // These three are kept apart from the header fields until request_complete puts them
            // into the request. Other pseudo-header fields are dropped.
            if (field == ":method") stream->method = text;
            else if (field == ":path") stream->path = text;
            else if (field == ":authority") stream->authority = text;
            else if (!field.starts_with(':')) stream->request.insert(field, text);
        });
    }

    static int on_frame_recv(nghttp2_session* session, const nghttp2_frame* frame, void* user_data) {
        Http2Exchange& exchange = self(user_data);
        const std::int32_t stream_id = frame->hd.stream_id;
        // A frame's length includes its padding, and `padlen` includes the pad length field, so
        // the two are equal when there is no data: 10 and 10, or 0 and 0 without padding. The
        // count covers the whole connection, and the 101st such frame ends the session.
        if (frame->hd.type == NGHTTP2_DATA && frame->hd.length == frame->data.padlen &&
            !(frame->hd.flags & NGHTTP2_FLAG_END_STREAM) && ++exchange.empty_data_frames_ > max_empty_data_frames)
            return nghttp2_session_terminate_session(session, NGHTTP2_ENHANCE_YOUR_CALM);
        Stream* stream = exchange.find(stream_id);
        if (!stream) return 0;
        if (frame->hd.type == NGHTTP2_HEADERS && stream->phase == Stream::Phase::header) {
            // Refusing moves the stream straight from header to answering, so DATA that still
            // arrives for it is ignored.
            if (stream->header_too_large) return guarded([&] { exchange.refuse(*stream, http::status::request_header_fields_too_large); });
            stream->phase = Stream::Phase::body;
            // The body gets its own timeout, counted from the end of the header.
            stream->phase_began = clock::now();
            // A declared length of 1048577 is refused before any of the body is read, while
            // 1048576 passes. This is only a shortcut: on_data_chunk counts the bytes that really
            // arrive.
            const std::string_view declared = stream->request[http::field::content_length];
            std::size_t length = 0;
            if (!declared.empty() && std::from_chars(declared.data(), declared.data() + declared.size(), length).ec == std::errc{} &&
                length > max_body)
                return guarded([&] { exchange.refuse(*stream, http::status::payload_too_large); });
        }
        // A request ends with its header, with its last DATA frame or with trailers. In the first
        // case the phase became body just above, so this test serves all three.
        if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
            (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) && stream->phase == Stream::Phase::body)
            return guarded([&] { exchange.request_complete(*stream); });
        return 0;
    }

    static int on_data_chunk(nghttp2_session* session, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data,
                             std::size_t length, void* user_data) {
        Http2Exchange& exchange = self(user_data);
        Stream* stream = exchange.find(stream_id);
        if (!stream || stream->phase != Stream::Phase::body) return 0;
        // Checked before the chunk is charged or appended, so refuse releases exactly what the
        // body holds so far.
        if (stream->request.body().size() + length > max_body)
            return guarded([&] { exchange.refuse(*stream, http::status::payload_too_large); });
        // Room is taken chunk by chunk, which keeps the amount charged for this stream equal to
        // the size of its body.
        if (!exchange.hold_body(length)) {
            // Given back now instead of at the close. The body is then emptied, so that close
            // finds a size of zero and does not release it twice.
            exchange.release_body(stream->request.body().size());
            stream->request.body() = {};
            stream->phase = Stream::Phase::handled;  // nothing more to wait for: it is being reset
            // This code tells the client that the request was not processed, so it may send it
            // again.
            return nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, stream_id, NGHTTP2_REFUSED_STREAM);
        }
        return guarded([&] { stream->request.body().append(as_text(data, length)); });
    }

    // An answer given before its request ended: the rest of the request is not wanted.
    static int on_frame_send(nghttp2_session* session, const nghttp2_frame* frame, void*) {
        const bool ends_stream = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                                 (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
        // Exactly zero means that the client's side is still open; nghttp2 gives -1 for a stream
        // it no longer knows, which needs no reset.
        if (ends_stream && nghttp2_session_get_stream_remote_close(session, frame->hd.stream_id) == 0)
            return nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, frame->hd.stream_id, NGHTTP2_NO_ERROR);
        return 0;
    }

    static int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t, void* user_data) {
        Http2Exchange& exchange = self(user_data);
        if (Stream* stream = exchange.find(stream_id)) exchange.close(*stream);
        return 0;
    }

    // How much of the body the next DATA frame carries; `send_body` then sends it without a copy.
    static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t*, std::size_t length, std::uint32_t* flags,
                             nghttp2_data_source* source, void*) {
        // The pointer was set in answer. Streams are list nodes, so their address stays the same
        // until they are erased.
        const Stream& stream = *static_cast<const Stream*>(source->ptr);
        const std::size_t left = body_of(stream.reply).size() - stream.body_sent;
        // With 20000 bytes left and room for 16384, the first frame takes 16384 and the next one
        // 3616 with the end mark. body_sent does not move here but in send_body, once the part is
        // in the output, so a postponed frame is not counted.
        const std::size_t n = std::min(length, left);
        *flags |= NGHTTP2_DATA_FLAG_NO_COPY;
        if (n == left) *flags |= NGHTTP2_DATA_FLAG_EOF;
        return static_cast<ssize_t>(n);
    }

    // One DATA frame into the output: its header and padding copied, its part of the body referred to.
    static int send_body(nghttp2_session*, nghttp2_frame* frame, const std::uint8_t* header, std::size_t length,
                         nghttp2_data_source* source, void* user_data) {
        Http2Output& output = self(user_data).output_;
        Stream& stream = *static_cast<Stream*>(source->ptr);
        const std::size_t padding = frame->data.padlen;
        // Asked again with the same frame once this output is written.
        if (!output.fits(frame_header_size + padding + length, 3)) return NGHTTP2_ERR_WOULDBLOCK;
        return guarded([&] {
            output.copy({header, frame_header_size});
            // The pad length field counts itself in `padlen`.
            static constexpr std::array<std::uint8_t, 256> zeros{};
            // For a `padlen` of 10 the field holds 9 and 9 zeros follow the data. Without padding
            // neither the field nor any zeros are written.
            const auto pad_length = static_cast<std::uint8_t>(padding > 0 ? padding - 1 : 0);
            if (padding > 0) output.copy({&pad_length, 1});
            // The output now points into the reply, so the stream has to outlive the write; close
            // sees to that by retiring it.
            output.refer(body_of(stream.reply).substr(stream.body_sent, length));
            output.copy(std::span{zeros}.first(pad_length));
            stream.body_sent += length;
        });
    }
};

Http2Exchange::Http2Exchange(Strand strand, boost::asio::any_io_executor handlers, std::shared_ptr<const Router> router,
                             std::shared_ptr<BodyBudget> bodies, std::uint16_t port)
    : strand_(std::move(strand)),
      handlers_(std::move(handlers)),
      router_(std::move(router)),
      bodies_(std::move(bodies)),
      port_(port) {}

Http2Exchange::~Http2Exchange() {
    // No callback can run with this exchange after the session is deleted.
    nghttp2_session_del(session_);
    // Handlers still running give nothing back to an exchange that is gone.
    bodies_->give_back(bodies_held_);
}

// Returns null if any step fails. The exchange has to be owned by a shared_ptr, because
// request_complete takes a weak reference to it for the handler's completion.
std::shared_ptr<Http2Exchange> Http2Exchange::create(Strand strand, boost::asio::any_io_executor handlers,
                                                     std::shared_ptr<const Router> router, std::shared_ptr<BodyBudget> bodies,
                                                     std::uint16_t port) {
    std::shared_ptr<Http2Exchange> exchange{
        new Http2Exchange(std::move(strand), std::move(handlers), std::move(router), std::move(bodies), port)};

    nghttp2_session_callbacks* made_callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&made_callbacks) != 0) return nullptr;
    // The session copies the callbacks, and the options below, when it is created, so both objects
    // can be freed on return.
    const std::unique_ptr<nghttp2_session_callbacks, decltype(&nghttp2_session_callbacks_del)> callbacks{
        made_callbacks, nghttp2_session_callbacks_del};
    nghttp2_session_callbacks_set_on_begin_headers_callback(made_callbacks, Callbacks::on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(made_callbacks, Callbacks::on_header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(made_callbacks, Callbacks::on_frame_recv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(made_callbacks, Callbacks::on_data_chunk);
    nghttp2_session_callbacks_set_on_frame_send_callback(made_callbacks, Callbacks::on_frame_send);
    nghttp2_session_callbacks_set_on_stream_close_callback(made_callbacks, Callbacks::on_stream_close);
    nghttp2_session_callbacks_set_send_data_callback(made_callbacks, Callbacks::send_body);

    nghttp2_option* made_option = nullptr;
    if (nghttp2_option_new(&made_option) != 0) return nullptr;
    const std::unique_ptr<nghttp2_option, decltype(&nghttp2_option_del)> option{made_option, nghttp2_option_del};
    // Closed streams are forgotten at once instead of kept for the priority tree.
    nghttp2_option_set_no_closed_streams(made_option, 1);

    if (nghttp2_session_server_new2(&exchange->session_, made_callbacks, exchange.get(), made_option) != 0) return nullptr;
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, max_streams},
        {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, static_cast<std::uint32_t>(max_header_list)},
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, initial_window},
    };
    // This only queues the SETTINGS frame; it leaves with the first output taken.
    if (nghttp2_submit_settings(exchange->session_, NGHTTP2_FLAG_NONE, settings, std::size(settings)) != 0) return nullptr;
    return exchange;
}

bool Http2Exchange::receive(std::span<const std::uint8_t> bytes) {
    const ssize_t consumed = nghttp2_session_mem_recv(session_, bytes.data(), bytes.size());
    // No callback here pauses nghttp2, so a result that is not negative means that all the bytes
    // were consumed.
    if (consumed >= 0) return true;
    // A wrong preface, a flood, a failed callback: tell the client why, if it still listens.
    nghttp2_session_terminate_session(session_,
                                      consumed == NGHTTP2_ERR_FLOODED ? NGHTTP2_ENHANCE_YOUR_CALM : NGHTTP2_PROTOCOL_ERROR);
    // The GOAWAY is only queued at this point, so the output still has to be taken and written for
    // the client to learn the reason.
    return false;
}

bool Http2Exchange::take_output() {
    // DATA frames go in through `send_body` while nghttp2 serialises the rest here.
    while (!output_.full()) {
        const std::uint8_t* data = nullptr;
        const ssize_t n = nghttp2_session_mem_send(session_, &data);
        if (n < 0) return false;
        // Zero means that nothing can be sent now: the queue is empty, flow control holds the data
        // back, or send_body found no room.
        if (n == 0) break;
        // nghttp2 reuses this memory on its next call, so the bytes must be copied.
        output_.copy({data, static_cast<std::size_t>(n)});
    }
    return true;
}

void Http2Exchange::output_written() {
    // The references go first, then the streams that own the bodies they point into. Calling this
    // before the write has finished would free memory that is still being sent.
    output_.clear();
    retired_.clear();
}

bool Http2Exchange::wants_read() const { return nghttp2_session_want_read(session_) != 0; }

bool Http2Exchange::wants_write() const { return nghttp2_session_want_write(session_) != 0; }

// A handler may outlive its stream, so an empty list alone does not mean that the work is over.
bool Http2Exchange::is_idle() const { return streams_.empty() && handlers_running_ == 0; }

std::optional<Http2Exchange::clock::time_point> Http2Exchange::client_deadline(const ConnectionLimits& limits) const {
    std::optional<clock::time_point> earliest;
    for (const Stream& stream : streams_) {
        clock::duration allowed{};
        switch (stream.phase) {
        case Stream::Phase::header: allowed = limits.header_timeout; break;
        case Stream::Phase::body: allowed = limits.body_timeout; break;
        case Stream::Phase::answering: allowed = limits.write_timeout; break;
        // While a handler runs the client owes nothing, so such a stream sets no deadline.
        case Stream::Phase::handled: continue;
        }
        // A header begun at second 10 with 5 allowed and an answer begun at 8 with 10 allowed give
        // 15 and 18, so 15 is kept. With no stream waiting on its client the result stays empty.
        earliest = std::min(earliest.value_or(clock::time_point::max()), stream.phase_began + allowed);
    }
    return earliest;
}

void Http2Exchange::on_answer_ready(std::function<void()> wake) { wake_ = std::move(wake); }

void Http2Exchange::abandon() {
    // Handlers that finish later still return their count and their room, but no longer answer or
    // wake anyone.
    abandoned_ = true;
    wake_ = nullptr;
}

Http2Exchange::Stream* Http2Exchange::find(std::int32_t stream_id) const {
    return static_cast<Stream*>(nghttp2_session_get_stream_user_data(session_, stream_id));
}

void Http2Exchange::open(std::int32_t stream_id) {
    Stream& stream = streams_.emplace_back(stream_id);
    // The stream keeps its own place in the list, so close can unlink it without a search.
    stream.position = std::prev(streams_.end());
    // Without the user data find could not reach the stream, nor on_stream_close remove it, so it
    // is dropped at once.
    if (nghttp2_session_set_stream_user_data(session_, stream_id, &stream) != 0) streams_.pop_back();
}

void Http2Exchange::close(Stream& stream) {
    // Once a handler has the request this size is zero, and the completion releases the room
    // instead.
    release_body(stream.request.body().size());
    // Its answer may be in the output still: it goes once the output is written.
    if (stream.body_sent > 0) retired_.splice(retired_.end(), streams_, stream.position);
    else streams_.erase(stream.position);
}

bool Http2Exchange::hold_body(std::size_t bytes) {
    // Subtracting avoids an overflow, since bodies_held_ never exceeds the limit: with 1000000
    // held, 48576 are left and a chunk of 50000 is refused. The connection's limit is tested
    // first, so a failure there takes nothing from the shared budget.
    if (bytes > max_bodies_held - bodies_held_ || !bodies_->take(bytes)) return false;
    bodies_held_ += bytes;
    return true;
}

void Http2Exchange::release_body(std::size_t bytes) {
    // Clamped so that the unsigned count cannot wrap below zero.
    bytes = std::min(bytes, bodies_held_);
    bodies_held_ -= bytes;
    bodies_->give_back(bytes);
}

// Gives the refusal to send, or nullopt when the request may go on. Conflicting names get 400, and
// a name that is not this server's gets 421.
std::optional<Reply> Http2Exchange::authority_refusal(const Stream& stream, const Request& request) const {
    if (request.count(http::field::host) > 1) return rejection(http::status::bad_request);
    const auto host = request.find(http::field::host);
    // Compared as exact text, so "LOCALHOST:8080" beside "localhost:8080" counts as a conflict.
    if (!stream.authority.empty() && host != request.end() && host->value() != stream.authority)
        return rejection(http::status::bad_request);
    // An absolute :path names a host too, but never in place of :authority or host.
    const std::string_view named = stream.authority.empty() ? std::string_view{request[http::field::host]} : std::string_view{stream.authority};
    const auto target = parse_request_target(stream.path);
    if (!is_own_authority(named, port_) || (target && target->has_authority() && !is_own_authority(target->encoded_authority(), port_)))
        return misdirected_response(port_);
    return std::nullopt;
}

void Http2Exchange::refuse(Stream& stream, http::status status) {
    // The size is needed for the release, so this comes before the request is cleared.
    release_body(stream.request.body().size());
    stream.request = {};
    answer(stream, rejection(status));
}

void Http2Exchange::request_complete(Stream& stream) {
    // Streams the client reset leave their handlers running; they count until they end.
    if (handlers_running_ >= max_streams) {
        // The body stays charged until the reset closes the stream, when close releases it.
        stream.phase = Stream::Phase::handled;
        nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream.id, NGHTTP2_REFUSED_STREAM);
        return;
    }
    if (auto refusal = authority_refusal(stream, stream.request)) {
        release_body(stream.request.body().size());
        stream.request = {};
        answer(stream, std::move(*refusal));
        return;
    }
    Request request = std::move(stream.request);
    // A moved-from body has no guaranteed size. Emptying it makes close release nothing, as the
    // handler's completion returns this room.
    stream.request = {};
    // The router gets a request shaped like HTTP/1.1: method and target come from the
    // pseudo-header fields, `:authority` takes the place of Host, and prepare_payload fits
    // Content-Length to the body received.
    request.method_string(stream.method);
    request.target(stream.path);
    request.version(11);
    if (!stream.authority.empty()) request.set(http::field::host, stream.authority);
    request.prepare_payload();
    stream.phase = Stream::Phase::handled;
    stream.phase_began = clock::now();

    // Noted before the request is moved away, so that the completion returns the same amount that
    // was charged.
    const std::size_t held = request.body().size();
    ++handlers_running_;
    // The handler runs on `handlers_`, but its completion runs on the strand, where it may touch
    // the session. It holds a weak reference and a stream id, not pointers, because the exchange
    // or the stream may be gone by then.
    boost::asio::co_spawn(
        handlers_, dispatch_detached(router_, std::move(request), port_),
        boost::asio::bind_executor(strand_, [weak = weak_from_this(), stream_id = stream.id, held](std::exception_ptr thrown,
                                                                                                   Reply reply) {
            const auto self = weak.lock();
            if (!self) return;
            // Done before the check for abandonment, so that the count and the budget are
            // corrected in either case.
            --self->handlers_running_;
            self->release_body(held);
            if (self->abandoned_) return;
            // The stream is gone when the client reset it meanwhile.
            Stream* stream = self->find(stream_id);
            if (thrown) nghttp2_submit_rst_stream(self->session_, NGHTTP2_FLAG_NONE, stream_id, NGHTTP2_INTERNAL_ERROR);
            else if (stream) self->answer(*stream, std::move(reply));
            // Called last, when the answer is already queued and there is something to take.
            if (self->wake_) self->wake_();
        }));
}

void Http2Exchange::answer(Stream& stream, Reply reply) {
    // For HEAD this empties the body but keeps its Content-Length, so no DATA follows below.
    std::visit([&](auto& response) { fit_payload(response, http::string_to_verb(stream.method)); }, reply);
    // Stored before the header is built, because the field values refer to the stream's copy.
    stream.reply = std::move(reply);
    stream.body_sent = 0;
    stream.phase = Stream::Phase::answering;
    stream.phase_began = clock::now();

    const http::fields& fields = std::visit([](const auto& response) -> const http::fields& { return response; }, stream.reply);
    const std::string status = std::to_string(std::visit([](const auto& response) { return response.result_int(); }, stream.reply));
    std::vector<std::string> names;
    // The header entries point into these strings. Growing the vector would move them and leave
    // the pointers to short strings dangling, so room for all of them is reserved first.
    names.reserve(static_cast<std::size_t>(std::distance(fields.begin(), fields.end())));
    std::vector<nghttp2_nv> header{header_field(":status", status)};
    for (const auto& field : fields) {
        std::string name{field.name_string()};
        // HTTP/2 requires field names in lower case. Only ASCII letters are changed, whatever the
        // locale.
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        if (is_connection_specific(name)) continue;
        names.push_back(std::move(name));
        header.push_back(header_field(names.back(), field.value()));
    }
    nghttp2_data_provider body{};
    body.source.ptr = &stream;
    body.read_callback = Callbacks::read_body;
    // Without a body no provider is passed, and the HEADERS frame itself ends the stream.
    const bool has_body = !body_of(stream.reply).empty();
    if (nghttp2_submit_response(session_, stream.id, header.data(), header.size(), has_body ? &body : nullptr) != 0)
        nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream.id, NGHTTP2_INTERNAL_ERROR);
}

}  // namespace gridlark
