#pragma once

#include <cstdint>
#include <memory>

#include "phone_connection.hpp"
#include "registry.hpp"

namespace sim::detail {

// One client of the daemon, from its first packet to the end of the phone
// service a Connect may hand the connection to.
asio::awaitable<void> serve_daemon_client(Registry& registry, std::shared_ptr<PhoneConnection> connection);

// lockdownd on port 62078 of one phone.
asio::awaitable<void> serve_lockdown(Registry& registry, std::uint32_t device_id,
                                     std::shared_ptr<PhoneConnection> connection);

// "com.apple.springboardservices" on the port StartService handed out.
asio::awaitable<void> serve_springboard(Registry& registry, std::uint32_t device_id,
                                        std::shared_ptr<PhoneConnection> connection);

}  // namespace sim::detail
