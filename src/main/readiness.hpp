#pragma once

#include <chrono>
#include <cstdint>

namespace gridlark {

struct ReadinessPolicy {
    int attempts = 100;
    std::chrono::milliseconds pause{100};
};

// Blocks until something accepts a TCP connection on 127.0.0.1:`port` (the connection is closed
// at once), pausing between refused attempts. False when every attempt failed.
bool wait_until_accepting(std::uint16_t port, ReadinessPolicy policy = {});

}  // namespace gridlark
