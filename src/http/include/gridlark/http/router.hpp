#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/url/segments_encoded_view.hpp>

#include "gridlark/http/message.hpp"

namespace gridlark {

// What the router answers: routes build their body, the fallback may lend one.
using Reply = std::variant<Response, StaticResponse>;

// Runs the rest of a route: the next middleware, or finally the handler.
using Next = std::function<boost::asio::awaitable<Response>()>;
using Handler = std::function<boost::asio::awaitable<Response>(const Request&, const RouteParams&)>;
using Middleware = std::function<boost::asio::awaitable<Response>(const Request&, const Next&)>;
using Fallback = std::function<boost::asio::awaitable<Reply>(const Request&)>;
// The answer to a request whose handler failed with an exception, from its description.
using FailureResponse = std::function<Response(std::string what)>;

// Binds a shared state to a handler of the form `handler(state, request, params)`.
template <class State, class StatefulHandler>
Handler with_state(std::shared_ptr<State> state, StatefulHandler handler) {
    return [state = std::move(state), handler](const Request& request, const RouteParams& params) {
        return handler(state, request, params);
    };
}

// One line of a route table: the method, the path pattern (see Router) and the handler.
struct Route {
    http::verb verb;
    std::string path;
    Handler handler;
};

// The entry of `table` for `verb` and `path` as written there; nullptr when it has none.
Route* find_route(std::vector<Route>& table, http::verb verb, std::string_view path);

// Dispatches a request by method and path.
//
// A pattern is a path of `/`-separated segments; a segment `{name}` captures exactly one
// non-empty segment of the request path, percent-decoded, and every other segment must equal the
// request's segment as written (still percent-encoded). The query never takes part. A captured
// segment that does not decode to UTF-8 text gets 400, after any middleware of the route.
// A GET route also answers HEAD. A path that some route serves, asked with another method,
// gets 405 with an empty body; a request that matches no path goes to the fallback, or
// gets 404 with an empty body when there is none.
class Router {
public:
    Router() = default;
    // Every entry of `table`, in its order.
    explicit Router(const std::vector<Route>& table);

    Router& route(http::verb method, std::string_view pattern, Handler handler);

    // Wraps every route added so far: `middleware` runs first and decides whether to call
    // `next`. Routes added later and the fallback are not wrapped.
    Router& layer(Middleware middleware);

    Router& fallback(Fallback fallback);

    // How a handler's failure is answered; a plain-text 500 unless set.
    Router& on_failure(FailureResponse failure);
    Response failure_response(std::string what) const;

    boost::asio::awaitable<Reply> handle(const Request& request) const;

private:
    struct Segment {
        std::string text;  // the literal, or the parameter's name
        bool is_param;
    };
    struct Entry {
        http::verb method;
        std::vector<Segment> pattern;
        Handler handler;
    };

    static std::optional<RouteParams> match(const std::vector<Segment>& pattern,
                                            const boost::urls::segments_encoded_view& segments);

    std::vector<Entry> routes_;
    Fallback fallback_;
    FailureResponse failure_;
};

}  // namespace gridlark
