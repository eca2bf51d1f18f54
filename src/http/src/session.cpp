#include "session.hpp"

#include <algorithm>
#include <string_view>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "connection_io.hpp"
#include "http1_session.hpp"
#include "http2_session.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view http2_preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

enum class Protocol { http1, http2, gone };

// Reads only as far as needed to tell: the first byte that differs from the HTTP/2 preface makes
// it HTTP/1.x. The header deadline, already armed, bounds the wait.
asio::awaitable<Protocol> detect_protocol(tcp::socket& socket, boost::beast::flat_buffer& buffer) {
    for (;;) {
        const auto bytes = buffer.cdata();
        const std::string_view received{static_cast<const char*>(bytes.data()), bytes.size()};
        const std::size_t compared = std::min(received.size(), http2_preface.size());
        if (received.substr(0, compared) != http2_preface.substr(0, compared)) co_return Protocol::http1;
        if (compared == http2_preface.size()) co_return Protocol::http2;
        auto [error, n] = co_await socket.async_read_some(buffer.prepare(http2_preface.size() - received.size()), use_tuple);
        if (error) co_return Protocol::gone;
        buffer.commit(n);
    }
}

}  // namespace

asio::awaitable<void> run_session(tcp::socket socket, std::shared_ptr<const Router> router, ConnectionLimits limits,
                                  std::shared_ptr<ConnectionDeadlines> deadlines, std::shared_ptr<BodyBudget> bodies) {
    auto watch = deadlines->watch(socket);  // a local: it ends before the socket, a parameter, closes
    boost::system::error_code error;
    const std::uint16_t port = socket.local_endpoint(error).port();
    if (error) co_return;

    // A new connection gets as long to start its first request as to finish a header.
    boost::beast::flat_buffer buffer;
    if (!co_await wait_for_request(socket, buffer, watch, limits.header_timeout)) co_return;
    switch (co_await detect_protocol(socket, buffer)) {
    case Protocol::http1:
        co_await serve_http1(socket, buffer, watch, *router, limits, *bodies, port);
        break;
    case Protocol::http2:
        co_await serve_http2(socket, buffer, watch, std::move(router), limits, std::move(bodies), port);
        break;
    case Protocol::gone:
        break;
    }
}

}  // namespace gridlark
