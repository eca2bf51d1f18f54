/*
 * Builds the router from the shared states and token, binds the loopback port and serves requests
 * on it. The coroutine ends with a ServerError, either from binding or from serving.
 */
#include "gridlark/server/server.hpp"

#include <boost/asio/this_coro.hpp>

#include "gridlark/diagnostics.hpp"
#include "gridlark/http/listener.hpp"
#include "gridlark/server/routes.hpp"

namespace gridlark {

boost::asio::awaitable<ServerError> start_server_on_port(std::shared_ptr<AppState> app, std::shared_ptr<UpdateState> update,
                                                         std::string token, std::uint16_t port) {
    auto router = std::make_shared<const Router>(
        build_router(api_routes(std::move(app), std::move(update)), std::move(token)));
    auto acceptor = bind_loopback(co_await boost::asio::this_coro::executor, port);
    if (!acceptor) co_return acceptor.error();
    // Reads the port back from the acceptor, before the next statement moves it away.
    diagnostics()->info("Server running at http://127.0.0.1:{}", acceptor->local_endpoint().port());
    co_return co_await serve(std::move(*acceptor), std::move(router));
}

}  // namespace gridlark
