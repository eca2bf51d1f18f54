// The HTTP/2 side of a connection: the input is what a client sends after the connection
// preface. Every complete request goes through a router with a token check, routes and the
// static-file fallback; handlers run, and what the session answers is drained, as the
// connection's writer would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "gridlark/http/auth.hpp"
#include "gridlark/http/responses.hpp"
#include "gridlark/http/static_files.hpp"
#include "http2_exchange.hpp"

namespace {

using namespace gridlark;

constexpr std::string_view preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

constexpr StaticAsset assets[] = {{"app.js", "console.log(1);"}, {"index.html", "<!doctype html><title>t</title>"}};

std::shared_ptr<const Router> make_router() {
    auto token = std::make_shared<AuthToken>(AuthToken{std::string(64, 'a')});
    Router router;
    router
        .route(http::verb::post, "/api/echo",
               [](const Request& request, const RouteParams&) -> boost::asio::awaitable<Response> {
                   co_return content_response(http::status::ok, "application/octet-stream", request.body());
               })
        .route(http::verb::get, "/api/item/{id}",
               [](const Request&, const RouteParams& params) -> boost::asio::awaitable<Response> {
                   co_return json_response({{"id", params.at("id")}});
               })
        .layer([token](const Request& request, const Next& next) { return require_auth(*token, request, next); })
        .fallback([](const Request& request) -> boost::asio::awaitable<Reply> { co_return serve_static(assets, request.target()); });
    return std::make_shared<const Router>(std::move(router));
}

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto router = make_router();
    static std::size_t zeros_sent = 0;
    boost::asio::io_context io;
    const auto bodies = std::make_shared<BodyBudget>(std::size_t{32} << 20);
    auto exchange = Http2Exchange::create(boost::asio::make_strand(io.get_executor()), io.get_executor(), router, bodies, 8000);
    if (!exchange) return 0;
    // In two reads, as a socket might deliver it: a frame cut in half must wait for its rest.
    const std::size_t first = size / 2;
    if (exchange->receive(bytes(preface)) && exchange->receive({data, first})) exchange->receive({data + first, size - first});
    for (int round = 0; round < 64; ++round) {
        io.restart();
        io.run();
        if (!exchange->take_output() || exchange->output().empty()) break;
        // Read as the socket would: a body let go too early shows here.
        for (const auto& piece : exchange->output()) {
            const auto* first = static_cast<const char*>(piece.data());
            zeros_sent += static_cast<std::size_t>(std::count(first, first + piece.size(), '\0'));
        }
        exchange->output_written();
    }
    exchange->abandon();
    exchange.reset();
    io.restart();
    io.run();
    // Every body the exchange held went back, whatever answered or refused it.
    if (bodies->held() != 0) std::abort();
    return 0;
}
