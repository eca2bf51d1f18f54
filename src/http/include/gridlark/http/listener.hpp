#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/result.hpp>

#include "gridlark/http/router.hpp"

namespace gridlark {

struct ServerError {
    std::string message;
};

// How long a connection may take over its I/O before it is closed, and how many may be open.
// Handlers themselves run without a limit.
struct ConnectionLimits {
    // From the accept, or from the first byte of a request, until its header is complete.
    std::chrono::steady_clock::duration header_timeout = std::chrono::seconds{10};
    // From the end of the header until the body is complete.
    std::chrono::steady_clock::duration body_timeout = std::chrono::seconds{30};
    // How long a kept-alive connection may wait for its next request.
    std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds{60};
    // For writing one response to a client that does not read it.
    std::chrono::steady_clock::duration write_timeout = std::chrono::seconds{60};
    // Connections open at once; beyond it, the one that has waited longest without sending a
    // request is closed. 0: three quarters of the descriptor limit when serving starts, so the
    // rest stays free for files, the device and accepting.
    std::size_t max_connections = 0;
    // Request bodies held at once by all connections together (a connection holds at most one
    // request's 1 MiB); a body that finds no room is refused (503 on HTTP/1.x, a reset stream on
    // HTTP/2).
    std::size_t max_request_bodies = std::size_t{32} << 20;
};

// Resolves "127.0.0.1:<port>" and listens on the first address that binds. Port 0 asks
// the system for a free port; the acceptor's local endpoint tells which.
boost::system::result<boost::asio::ip::tcp::acceptor, ServerError> bind_loopback(boost::asio::any_io_executor executor,
                                                                                  std::uint16_t port);

// Accepts connections and serves each one concurrently until the acceptor fails.
boost::asio::awaitable<ServerError> serve(boost::asio::ip::tcp::acceptor acceptor, std::shared_ptr<const Router> router,
                                          ConnectionLimits limits = {});

}  // namespace gridlark
