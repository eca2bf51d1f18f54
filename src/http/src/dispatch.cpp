/*
 * Checks that a request names this server, runs the router on it and turns an escaped exception
 * into a logged failure response. The authority comes from the target or the Host header and is
 * compared with the listening port before the router sees the request.
 */
#include "dispatch.hpp"

#include <exception>
#include <string>
#include <string_view>

#include <boost/beast/core/string.hpp>

#include "gridlark/diagnostics.hpp"
#include "gridlark/http/request_target.hpp"
#include "gridlark/http/responses.hpp"

namespace gridlark {
namespace {

std::string describe(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

// The authority the request is addressed to: that of an absolute-form target, which takes the
// place of Host, or else the Host header.
std::string_view authority_of(const Request& request) {
    if (const auto url = parse_request_target(request.target()); url && url->has_authority())
        return url->encoded_authority();
    return request[http::field::host];
}

}  // namespace

Response misdirected_response(std::uint16_t port) {
    return text_response(http::status::misdirected_request, "This server answers only for 127.0.0.1:" + std::to_string(port) +
                                                                " and localhost:" + std::to_string(port));
}

bool is_own_authority(std::string_view authority, std::uint16_t port) {
    // With port 8080, "localhost:8080" splits into "localhost" and "8080" and passes. Without a
    // colon the whole text is the host, which passes only if the port is 80. An empty authority
    // fails on the host.
    const std::size_t colon = authority.rfind(':');
    const std::string_view host = authority.substr(0, colon);
    // Browsers leave out the scheme's default port.
    const bool port_matches = colon == std::string_view::npos ? port == 80 : authority.substr(colon + 1) == std::to_string(port);
    return port_matches && (host == "127.0.0.1" || boost::beast::iequals(host, "localhost"));
}

boost::asio::awaitable<Reply> dispatch(const Router& router, const Request& request, std::uint16_t port) {
    if (!is_own_authority(authority_of(request), port)) co_return misdirected_response(port);
    std::exception_ptr thrown;
    try {
        co_return co_await router.handle(request);
    } catch (...) {
        // Carried out of the catch block, so that logging and building the failure response happen
        // after the handler has ended.
        thrown = std::current_exception();
    }
    std::string what = describe(thrown);
    diagnostics()->error("Request failed: {} {}: {}", std::string_view{request.method_string()},
                         std::string_view{request.target()}, what);
    co_return router.failure_response(std::move(what));
}

// Router and request are parameters by value and so live in this coroutine's frame. Awaiting
// dispatch here, rather than returning its awaitable, keeps them alive for the references that
// dispatch holds.
boost::asio::awaitable<Reply> dispatch_detached(std::shared_ptr<const Router> router, Request request, std::uint16_t port) {
    co_return co_await dispatch(*router, request, port);
}

}  // namespace gridlark
