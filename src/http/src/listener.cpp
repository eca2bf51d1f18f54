#include "gridlark/http/listener.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <tuple>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "session.hpp"

namespace gridlark {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::size_t default_max_connections() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return std::max<std::size_t>(16, limit.rlim_cur / 4 * 3);
}

// asio accepts without close-on-exec; accept4 sets it in the same step.
asio::awaitable<std::tuple<boost::system::error_code, tcp::socket>> accept_close_on_exec(tcp::acceptor& acceptor) {
    for (;;) {
        const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            tcp::socket socket{acceptor.get_executor()};
            boost::system::error_code error;
            socket.assign(acceptor.local_endpoint().protocol(), fd, error);
            if (error) ::close(fd);
            co_return std::tuple{error, std::move(socket)};
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            co_return std::tuple{boost::system::error_code{errno, boost::system::system_category()},
                                 tcp::socket{acceptor.get_executor()}};
        }
        auto [error] = co_await acceptor.async_wait(tcp::acceptor::wait_read, asio::as_tuple(asio::use_awaitable));
        if (error) co_return std::tuple{error, tcp::socket{acceptor.get_executor()}};
    }
}

}  // namespace

boost::system::result<tcp::acceptor, ServerError> bind_loopback(asio::any_io_executor executor, std::uint16_t port) {
    boost::system::error_code error;
    tcp::resolver resolver{executor};
    const auto addresses = resolver.resolve("127.0.0.1", std::to_string(port),
                                            tcp::resolver::numeric_host | tcp::resolver::numeric_service, error);
    if (error || addresses.empty()) return ServerError{"could not resolve to any address"};

    for (const auto& address : addresses) {
        tcp::acceptor acceptor{executor};
        // Close-on-exec from the start: a child started meanwhile (the web engine's processes, a
        // launcher) must never hold the port.
        const auto protocol = address.endpoint().protocol();
        const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) error.assign(errno, boost::system::system_category());
        else acceptor.assign(protocol, fd, error);
        // Lets a restarted app bind again while connections of the previous one linger in TIME_WAIT.
        if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor.bind(address.endpoint(), error);
        if (!error) acceptor.listen(tcp::acceptor::max_listen_connections, error);
        if (!error) acceptor.non_blocking(true, error);
        if (!error) return acceptor;
    }
    return ServerError{error.message()};
}

asio::awaitable<ServerError> serve(tcp::acceptor acceptor, std::shared_ptr<const Router> router, ConnectionLimits limits) {
    if (limits.max_connections == 0) limits.max_connections = default_max_connections();
    auto deadlines = std::make_shared<ConnectionDeadlines>();
    auto bodies = std::make_shared<BodyBudget>(limits.max_request_bodies);
    const auto sweep_period = std::clamp<ConnectionDeadlines::clock::duration>(
        std::min({limits.header_timeout, limits.body_timeout, limits.idle_timeout, limits.write_timeout}) / 4,
        std::chrono::milliseconds{10}, std::chrono::seconds{1});
    asio::co_spawn(acceptor.get_executor(), ConnectionDeadlines::sweep(deadlines, sweep_period), asio::detached);

    for (;;) {
        // No strand: a session is one coroutine whose steps never overlap, and a strand would
        // cost a lock on every step. Work a handler races (deadlines) brings its own strand.
        auto [error, socket] = co_await accept_close_on_exec(acceptor);
        if (error == asio::error::operation_aborted || error == asio::error::bad_descriptor)
            co_return ServerError{error.message()};
        if (error) {
            // Out of descriptors or memory: let some connections end before accepting more.
            asio::steady_timer pause{acceptor.get_executor(), std::chrono::milliseconds{50}};
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        // Idle connections must not crowd out the ones that come to ask something.
        if (deadlines->size() >= limits.max_connections) deadlines->close_longest_idle();
        auto executor = socket.get_executor();
        // An exception the session did not turn into an answer ends only its own connection.
        asio::co_spawn(executor, run_session(std::move(socket), router, limits, deadlines, bodies), [](std::exception_ptr) {});
    }
}

}  // namespace gridlark
