#include "gridlark/server/listener.hpp"

#include <algorithm>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "session.hpp"

namespace gridlark {

namespace asio = boost::asio;
using asio::ip::tcp;

boost::system::result<tcp::acceptor, ServerError> bind_loopback(asio::any_io_executor executor, std::uint16_t port) {
    boost::system::error_code error;
    tcp::resolver resolver{executor};
    const auto addresses = resolver.resolve("127.0.0.1", std::to_string(port),
                                            tcp::resolver::numeric_host | tcp::resolver::numeric_service, error);
    if (error || addresses.empty()) return ServerError{"could not resolve to any address"};

    for (const auto& address : addresses) {
        tcp::acceptor acceptor{executor};
        acceptor.open(address.endpoint().protocol(), error);
        // Lets a restarted app bind again while connections of the previous one linger in TIME_WAIT.
        if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor.bind(address.endpoint(), error);
        if (!error) acceptor.listen(tcp::acceptor::max_listen_connections, error);
        if (!error) return acceptor;
    }
    return ServerError{error.message()};
}

asio::awaitable<ServerError> serve(tcp::acceptor acceptor, std::shared_ptr<const Router> router, ConnectionLimits limits) {
    auto deadlines = std::make_shared<ConnectionDeadlines>();
    const auto sweep_period = std::clamp<ConnectionDeadlines::clock::duration>(
        std::min(limits.read_timeout, limits.write_timeout) / 4, std::chrono::milliseconds{10}, std::chrono::seconds{1});
    asio::co_spawn(acceptor.get_executor(), ConnectionDeadlines::sweep(deadlines, sweep_period), asio::detached);

    for (;;) {
        // No strand: a session is one coroutine whose steps never overlap, and a strand would
        // cost a lock on every step. Work a handler races (deadlines) brings its own strand.
        tcp::socket socket{acceptor.get_executor()};
        auto [error] = co_await acceptor.async_accept(socket, asio::as_tuple(asio::use_awaitable));
        if (error == asio::error::operation_aborted || error == asio::error::bad_descriptor)
            co_return ServerError{error.message()};
        if (error) {
            // Out of descriptors or memory: let some connections end before accepting more.
            asio::steady_timer pause{acceptor.get_executor(), std::chrono::milliseconds{50}};
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        auto executor = socket.get_executor();
        // A handler that throws ends only its own connection.
        asio::co_spawn(executor, run_session(std::move(socket), router, limits, deadlines), [](std::exception_ptr) {});
    }
}

}  // namespace gridlark
