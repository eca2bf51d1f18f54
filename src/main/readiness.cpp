/*
 * Polls a loopback port with blocking connects until one succeeds or the attempts run out.
 */
#include "readiness.hpp"

#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace gridlark {

namespace asio = boost::asio;

bool wait_until_accepting(std::uint16_t port, ReadinessPolicy policy) {
    asio::io_context context;
    const asio::ip::tcp::endpoint server{asio::ip::address_v4::loopback(), port};
    for (int attempt = 0; attempt < policy.attempts; ++attempt) {
        // A fresh socket for each attempt, closed on leaving the scope.
        asio::ip::tcp::socket socket{context};
        boost::system::error_code error;
        socket.connect(server, error);
        if (!error) {
            return true;
        }
        // With the default policy, refused attempts add up to about ten seconds.
        std::this_thread::sleep_for(policy.pause);
    }
    return false;
}

}  // namespace gridlark
