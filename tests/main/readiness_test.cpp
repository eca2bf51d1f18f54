/*
 * Checks wait_until_accepting against a loopback port that listens from the start, never listens,
 * or starts listening during the wait. The port stays bound throughout each test, so no other
 * program can answer on it.
 */
#include "readiness.hpp"

#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace gridlark {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A socket bound to a free loopback port that does not listen yet: connections are refused.
struct BoundPort {
    asio::io_context context;
    tcp::acceptor acceptor{context};

    BoundPort() {
        acceptor.open(tcp::v4());
        acceptor.bind({asio::ip::address_v4::loopback(), 0});
    }
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }
};

TEST(Readiness, SucceedsAtOnceWhenSomethingListens) {
    BoundPort bound;
    bound.acceptor.listen();
    // With an hour's pause, a wait that slept before its first attempt would not go unnoticed.
    EXPECT_TRUE(wait_until_accepting(bound.port(), {.attempts = 1, .pause = std::chrono::hours{1}}));
}

TEST(Readiness, GivesUpWhenEveryAttemptIsRefused) {
    BoundPort bound;
    EXPECT_FALSE(wait_until_accepting(bound.port(), {.attempts = 3, .pause = std::chrono::milliseconds{1}}));
}

TEST(Readiness, KeepsTryingUntilTheServerListens) {
    BoundPort bound;
    // Read before the thread starts, so the two threads never use the acceptor at once.
    const auto port = bound.port();
    std::jthread late_start{[&] {
        std::this_thread::sleep_for(std::chrono::milliseconds{100});
        bound.acceptor.listen();
    }};
    EXPECT_TRUE(wait_until_accepting(port, {.attempts = 1000, .pause = std::chrono::milliseconds{10}}));
}

}  // namespace
}  // namespace gridlark
