/*
 * Starts a test server over the application's API routes and talks to it as a blocking client.
 * `get` and `post` both go through `send`, which opens a new connection for each request and adds
 * the token the server was built with. HTTP error statuses come back as ordinary replies, while
 * connection and transfer failures throw.
 */
#include "api_server.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "gridlark/server/routes.hpp"

namespace gridlark {

namespace beast = boost::beast;
namespace asio = boost::asio;

ApiServer::ApiServer(std::shared_ptr<AppState> app)
    : server_(build_router(api_routes(std::move(app), std::make_shared<UpdateState>()), token_)) {}

// The empty content type makes `send` leave that header out.
HttpReply ApiServer::get(const std::string& target) const { return send(http::verb::get, target, "", ""); }

HttpReply ApiServer::post(const std::string& target, const std::string& body, const std::string& content_type) const {
    return send(http::verb::post, target, body, content_type);
}

HttpReply ApiServer::send(http::verb method, const std::string& target, const std::string& body, const std::string& content_type) const {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server_.port()));
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(server_.port()));
    request.set(http::field::authorization, "Bearer " + token_);
    if (!content_type.empty()) request.set(http::field::content_type, content_type);
    request.body() = body;
    // Derives Content-Length from the body, so it has to follow the assignment above.
    request.prepare_payload();
    http::write(stream, request);

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Beast's default limit for responses is lower, and a reply above the limit makes the read
    // fail.
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    const auto& response = parser.get();
    return HttpReply{response.result_int(), std::string(response[http::field::content_type]), response.body(),
                     std::string(response[http::field::etag])};
}

}  // namespace gridlark
