#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/result.hpp>

#include "gridlark/server/router.hpp"
#include "gridlark/server/server.hpp"

namespace gridlark {

// How long a connection may take over its I/O before it is closed. Handlers themselves
// run without a limit.
struct ConnectionLimits {
    // From the end of one response (or the accept) until the next request has been read
    // whole: bounds both an idle keep-alive connection and a client that stalls mid-request.
    std::chrono::steady_clock::duration read_timeout = std::chrono::seconds{60};
    // For writing one response to a client that does not read it.
    std::chrono::steady_clock::duration write_timeout = std::chrono::seconds{60};
};

// Resolves "127.0.0.1:<port>" and listens on the first address that binds. Port 0 asks
// the system for a free port; the acceptor's local endpoint tells which.
boost::system::result<boost::asio::ip::tcp::acceptor, ServerError> bind_loopback(boost::asio::any_io_executor executor,
                                                                                  std::uint16_t port);

// Accepts connections and serves each one concurrently until the acceptor fails.
boost::asio::awaitable<ServerError> serve(boost::asio::ip::tcp::acceptor acceptor, std::shared_ptr<const Router> router,
                                          ConnectionLimits limits = {});

}  // namespace gridlark
