#include "http2_session.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <span>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "http2_exchange.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using clock = std::chrono::steady_clock;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// After the last frame (GOAWAY), as after an HTTP/1.x rejection: what the client still sends is
// read and dropped, so that closing does not reset the connection under the last frames.
constexpr std::size_t drain_limit = 1024 * 1024;
constexpr auto drain_time = std::chrono::seconds{2};

// The I/O of one HTTP/2 connection: a reader feeding the exchange and a writer sending what it
// makes, both on the connection's strand.
class Http2Session {
public:
    Http2Session(tcp::socket& socket, ConnectionDeadlines::Watch& watch, const ConnectionLimits& limits,
                 std::shared_ptr<Http2Exchange> exchange)
        : socket_(socket), watch_(watch), limits_(limits), exchange_(std::move(exchange)), wake_(socket.get_executor()) {}

    asio::awaitable<void> run(boost::beast::flat_buffer& received) {
        using namespace asio::experimental::awaitable_operators;
        exchange_->on_answer_ready([this] { wake_.cancel(); });
        const auto bytes = received.cdata();
        broken_ = !exchange_->receive({static_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        received.consume(received.size());
        co_await (read_loop() && write_loop());
        exchange_->abandon();
    }

private:
    asio::awaitable<void> read_loop() {
        std::array<std::uint8_t, 16 * 1024> chunk;
        std::size_t drained = 0;
        while (!done_) {
            update_deadline();
            auto [error, n] = co_await socket_.async_read_some(asio::buffer(chunk), use_tuple);
            if (error) break;
            if (closing_since_ || broken_) {
                if ((drained += n) > drain_limit) break;
                continue;
            }
            broken_ = !exchange_->receive(std::span{chunk.data(), n});
            wake_.cancel();
        }
        done_ = true;
        wake_.cancel();
    }

    // Each round gathers what is ready, small frames and bodies together, into one write.
    asio::awaitable<void> write_loop() {
        for (;;) {
            if (!exchange_->take_output()) break;
            if (const auto output = exchange_->output(); !output.empty()) {
                writing_since_ = clock::now();
                update_deadline();
                auto [error, n] = co_await asio::async_write(socket_, output, use_tuple);
                writing_since_.reset();
                exchange_->output_written();
                if (error) break;
                continue;
            }
            if (done_) break;
            if (broken_ || (!exchange_->wants_read() && !exchange_->wants_write())) {
                // All is said, GOAWAY included: stop sending and let the reader drain.
                closing_since_ = clock::now();
                boost::system::error_code ignored;
                socket_.shutdown(tcp::socket::shutdown_send, ignored);
                update_deadline();
                co_return;
            }
            update_deadline();
            wake_.expires_at(clock::time_point::max());
            co_await wake_.async_wait(use_tuple);
        }
        done_ = true;
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);  // ends the reader's wait
    }

    // The one deadline of the connection: the earliest of what the client must finish (a header,
    // a body, taking an answer), the write under way, the wait while idle, or the drain.
    void update_deadline() {
        const auto now = clock::now();
        if (closing_since_) {
            watch_.set_idle(false);
            watch_.expires_after(*closing_since_ + drain_time - now);
            return;
        }
        if (!exchange_->is_idle()) asked_ = true;
        const bool idle = exchange_->is_idle() && !writing_since_;
        if (idle != idle_) {
            idle_ = idle;
            idle_since_ = now;
            watch_.set_idle(idle);  // an idle connection may be closed to make room
        }
        std::optional<clock::time_point> deadline = exchange_->client_deadline(limits_);
        const auto earliest = [&](clock::time_point at) { deadline = std::min(deadline.value_or(at), at); };
        if (writing_since_) earliest(*writing_since_ + limits_.write_timeout);
        // Before its first request a connection gets as long as a header may take, as in HTTP/1.x.
        if (idle) earliest(idle_since_ + (asked_ ? limits_.idle_timeout : limits_.header_timeout));
        if (deadline) watch_.expires_after(*deadline - now);
        else watch_.expires_never();
    }

    tcp::socket& socket_;
    ConnectionDeadlines::Watch& watch_;
    const ConnectionLimits& limits_;
    std::shared_ptr<Http2Exchange> exchange_;
    asio::steady_timer wake_;
    bool done_ = false;
    bool broken_ = false;
    bool asked_ = false;
    bool idle_ = false;
    clock::time_point idle_since_ = clock::now();
    std::optional<clock::time_point> writing_since_;
    std::optional<clock::time_point> closing_since_;
};

}  // namespace

asio::awaitable<void> serve_http2(tcp::socket& socket, boost::beast::flat_buffer& received, ConnectionDeadlines::Watch& watch,
                                  std::shared_ptr<const Router> router, const ConnectionLimits& limits,
                                  std::shared_ptr<BodyBudget> bodies, std::uint16_t port) {
    // The session's steps may interleave with handlers' answers arriving from other threads.
    auto strand = asio::make_strand(socket.get_executor());
    auto exchange = Http2Exchange::create(strand, socket.get_executor(), std::move(router), std::move(bodies), port);
    if (!exchange) co_return;
    // Answers of many streams go out as they are ready, each write whole; waiting for the client to
    // acknowledge the previous one (Nagle) would only hold the next back.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    Http2Session session{socket, watch, limits, std::move(exchange)};
    co_await asio::co_spawn(strand, session.run(received), asio::use_awaitable);
}

}  // namespace gridlark
