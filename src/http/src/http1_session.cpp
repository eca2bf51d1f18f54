#include "http1_session.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include "dispatch.hpp"
#include "gridlark/http/responses.hpp"
#include "connection_io.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// beast's default body limit, which the parser keeps.
constexpr std::size_t max_body = 1024 * 1024;

// What read_request reports for a body that finds no room in the server's budget.
const boost::system::error_code no_room_for_body = make_error_code(boost::system::errc::no_buffer_space);

// The answer to a request that could not be read; nullopt when the connection is simply
// gone (closed, reset, or shut down by its deadline) and there is nobody to answer.
std::optional<http::status> rejection_for(const boost::system::error_code& error) {
    if (error == no_room_for_body) return http::status::service_unavailable;
    if (error.category() != beast::http::make_error_code(http::error::end_of_stream).category()) return std::nullopt;
    switch (static_cast<http::error>(error.value())) {
    case http::error::end_of_stream:
    case http::error::partial_message:
        return std::nullopt;
    case http::error::header_limit:
        return http::status::request_header_fields_too_large;
    case http::error::body_limit:
        return http::status::payload_too_large;
    default:
        return http::status::bad_request;
    }
}

// The answer to a request that could not be read; the connection closes after it.
Response rejection(http::status status) {
    Response response = text_response(status, std::string{http::obsolete_reason(status)});
    response.keep_alive(false);
    response.prepare_payload();  // Content-Length after Connection, as in every other answer
    return response;
}

// Fits a response to the request it answers.
template <class Body>
void finish(http::response<Body>& response, const Request& request) {
    response.version(request.version());
    response.keep_alive(request.keep_alive());
    fit_payload(response, request.method());
}

bool expects_continue(const Request& request) {
    return request.version() >= 11 && beast::iequals(request[http::field::expect], "100-continue");
}

// Reads one request whole into `parser`, whose limits stay at beast's defaults: 8 KiB of
// header, 1 MiB of body. The header must be complete within its timeout of the first byte
// (or of the accept), the body within its own after the header. Room for the body is taken
// from `body_room` before it is read: as much as it declares, or the limit when it is chunked.
asio::awaitable<boost::system::error_code> read_request(tcp::socket& stream, beast::flat_buffer& buffer,
                                                         http::request_parser<http::string_body>& parser,
                                                         BodyBudget::Share& body_room, ConnectionDeadlines::Watch& watch,
                                                         const ConnectionLimits& limits) {
    watch.expires_after(limits.header_timeout);
    auto [error, header_bytes] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
    if (error) co_return error;
    // Only HTTP/1.x is spoken here; anything else would be misread.
    if (parser.get().version() / 10 != 1) co_return http::error::bad_version;
    // RFC 9112: a request with more than one Host field gets 400.
    if (parser.get().count(http::field::host) > 1) co_return http::error::bad_field;
    const std::size_t body_size = parser.chunked() ? max_body : static_cast<std::size_t>(parser.content_length().value_or(0));
    if (!body_room.take(body_size)) co_return no_room_for_body;
    watch.expires_after(limits.body_timeout);
    if (expects_continue(parser.get())) {
        static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        auto [write_error, written] = co_await asio::async_write(stream, asio::buffer(go_on), use_tuple);
        if (write_error) co_return write_error;
    }
    if (!parser.is_done()) std::tie(error, std::ignore) = co_await http::async_read(stream, buffer, parser, use_tuple);
    co_return error;
}

}  // namespace

asio::awaitable<void> serve_http1(tcp::socket& socket, beast::flat_buffer& buffer, ConnectionDeadlines::Watch& watch,
                                  const Router& router, const ConnectionLimits& limits, BodyBudget& bodies,
                                  std::uint16_t port) {
    for (;;) {
        if (!co_await wait_for_request(socket, buffer, watch, limits.idle_timeout)) co_return;
        BodyBudget::Share body_room{bodies};  // until the request is answered
        http::request_parser<http::string_body> parser;
        if (const auto error = co_await read_request(socket, buffer, parser, body_room, watch, limits)) {
            if (const auto status = rejection_for(error)) {
                watch.expires_after(limits.write_timeout);
                Response answer = rejection(*status);
                auto [write_error, written] = co_await http::async_write(socket, answer, use_tuple);
                if (!write_error) co_await close_gracefully(socket, watch);
            }
            co_return;
        }

        watch.expires_never();
        const Request request = parser.release();
        Reply reply = co_await dispatch(router, request, port);
        const bool keep_alive = request.keep_alive();

        watch.expires_after(limits.write_timeout);
        auto [write_error, written] = co_await std::visit(
            [&](auto& response) {
                finish(response, request);
                return http::async_write(socket, response, use_tuple);
            },
            reply);
        if (write_error) co_return;
        if (!keep_alive) break;
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace gridlark
