/*
 * Picks the handler for a request by comparing its path, segment by segment, with patterns that
 * were split when they were registered. Entries are tried in registration order, and the first one
 * that fits both path and method runs. When only the path fits, the answer is 405; otherwise the
 * fallback runs, or a 404 is sent. Wrapping with layer changes the handlers stored so far, so the
 * order of route and layer calls decides what runs around a handler.
 */
#include "gridlark/http/router.hpp"

#include <algorithm>

#include <boost/locale/utf.hpp>

#include "gridlark/http/request_target.hpp"
#include "gridlark/http/responses.hpp"

namespace gridlark {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8_text(std::string_view text) {
    using utf8 = boost::locale::utf::utf_traits<char>;
    for (auto at = text.begin(); at != text.end();) {
        // Decoding moves `at` past the code point it read, which is what advances the loop. Empty
        // text passes.
        const boost::locale::utf::code_point decoded = utf8::decode(at, text.end());
        if (decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete) return false;
    }
    return true;
}

// Routes for GET and PUT on one path give "GET, HEAD, PUT": HEAD is listed with GET because
// Router::handle sends HEAD requests to the GET entry.
Response method_not_allowed(const std::vector<http::verb>& allowed) {
    std::string methods;
    for (const http::verb method : allowed) {
        if (!methods.empty()) methods += ", ";
        methods += http::to_string(method);
        if (method == http::verb::get) methods += ", HEAD";
    }
    Response response = empty_response(http::status::method_not_allowed);
    response.set(http::field::allow, methods);
    return response;
}

}  // namespace

// Compares the pattern text itself, so "/a/{id}" is found only by that spelling and not by "/a/7".
// The pointer leads into `table` and is lost when the vector reallocates.
Route* find_route(std::vector<Route>& table, http::verb verb, std::string_view path) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const Route& route) { return route.verb == verb && route.path == path; });
    return found == table.end() ? nullptr : &*found;
}

Router::Router(const std::vector<Route>& table) {
    for (const Route& entry : table) route(entry.verb, entry.path, entry.handler);
}

// Pattern "/a/{id}" against "/a/x%20y" gives id = "x y": parameter values are decoded, while fixed
// segments are compared in their encoded form. Both sides must have the same number of segments.
std::optional<RouteParams> Router::match(const std::vector<Segment>& pattern,
                                         const boost::urls::segments_encoded_view& segments) {
    if (pattern.size() != segments.size()) return std::nullopt;
    RouteParams params;
    auto segment = segments.begin();
    for (const Segment& expected : pattern) {
        const boost::urls::pct_string_view actual = *segment++;
        // An empty segment never fills a parameter; it drops to the next branch and the match
        // fails. If a pattern repeats a parameter name, the last value wins.
        if (expected.is_param && !actual.empty()) params.insert_or_assign(expected.text, actual.decode());
        else if (expected.is_param || actual != expected.text) return std::nullopt;
    }
    return params;
}

Router& Router::route(http::verb method, std::string_view pattern, Handler handler) {
    // Innermost, so middleware added later (the token check) still runs first.
    auto checked = [inner = std::move(handler)](const Request& request, const RouteParams& params) -> boost::asio::awaitable<Response> {
        // The values were percent-decoded by match, so they can hold arbitrary bytes even when the
        // target was plain ASCII.
        for (const auto& [name, value] : params) {
            if (!is_utf8_text(value))
                co_return text_response(http::status::bad_request, "Invalid URL: the path parameter " + name + " is not UTF-8 text");
        }
        co_return co_await inner(request, params);
    };
    Entry route{method, {}, std::move(checked)};
    // Drops one leading slash only. "/a/{id}" becomes the fixed segment "a" and the parameter
    // "id"; "/a/" becomes "a" and an empty fixed segment.
    std::string_view rest = pattern.substr(pattern.starts_with('/') ? 1 : 0);
    for (;;) {
        const std::size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (segment.size() >= 2 && segment.front() == '{' && segment.back() == '}')
            route.pattern.push_back({std::string{segment.substr(1, segment.size() - 2)}, true});
        else
            route.pattern.push_back({std::string{segment}, false});
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    routes_.push_back(std::move(route));
    return *this;
}

// Wraps just the routes already registered; one added afterwards goes without this middleware. The
// layer added last runs first. The fallback and the 405 and 404 answers are not wrapped.
Router& Router::layer(Middleware middleware) {
    for (Entry& route : routes_) {
        // The middleware is copied for each route, since moving it would leave the next routes
        // with an empty one.
        route.handler = [middleware, inner = std::move(route.handler)](
                            const Request& request, const RouteParams& params) -> boost::asio::awaitable<Response> {
            // The continuation refers to this coroutine's frame, so the middleware must call it
            // before it finishes. It may also answer without calling it, and then the handler does
            // not run.
            co_return co_await middleware(request, [&] { return inner(request, params); });
        };
    }
    return *this;
}

Router& Router::fallback(Fallback fallback) {
    fallback_ = std::move(fallback);
    return *this;
}

Router& Router::on_failure(FailureResponse failure) {
    failure_ = std::move(failure);
    return *this;
}

// Without a callback the text in `what` is dropped and the client sees only the generic message.
Response Router::failure_response(std::string what) const {
    if (failure_) return failure_(std::move(what));
    return text_response(http::status::internal_server_error, "Internal Server Error");
}

boost::asio::awaitable<Reply> Router::handle(const Request& request) const {
    const http::verb method = request.method() == http::verb::head ? http::verb::get : request.method();
    std::vector<http::verb> allowed;

    // A target that does not parse matches no route and goes on to the fallback or the 404.
    if (const auto url = parse_request_target(request.target())) {
        const boost::urls::segments_encoded_view segments = url->encoded_segments();  // refers to *url
        for (const Entry& route : routes_) {
            auto params = match(route.pattern, segments);
            if (!params) continue;
            if (route.method == method) co_return co_await route.handler(request, *params);
            // The path fits but the method does not. The search goes on, because a later entry may
            // serve the same path with the right method.
            allowed.push_back(route.method);
        }
    }
    if (!allowed.empty()) co_return method_not_allowed(allowed);
    if (fallback_) co_return co_await fallback_(request);
    co_return empty_response(http::status::not_found);
}

}  // namespace gridlark
