#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "plist/value.hpp"
#include "wirrow/error.hpp"
#include "wirrow/pairing_file.hpp"
#include "wirrow/provider.hpp"
#include "wirrow/wirrow.hpp"

namespace wirrow {

inline constexpr std::uint16_t lockdown_port = 62078;

struct StartedService {
    std::uint16_t port = 0;
    bool enable_service_ssl = false;
};

// Requests to lockdownd, the phone's gatekeeper: device values, the TLS session, starting services.
// One request at a time; no time-outs (see Wirrow).
class LockdownClient {
public:
    explicit LockdownClient(Wirrow connection) : connection_(std::move(connection)) {}

    // Opens a connection to lockdownd's port; nothing is sent yet.
    static boost::asio::awaitable<Result<LockdownClient>> connect(WirrowProvider& provider);

    boost::asio::awaitable<Result<plist::Value>> get_value(std::optional<std::string> key,
                                                           std::optional<std::string> domain);
    // Proves the pairing and switches the connection to TLS.
    boost::asio::awaitable<Result<void>> start_session(const PairingFile& pairing_file);
    boost::asio::awaitable<Result<StartedService>> start_service(std::string name);

    Wirrow& connection() { return connection_; }

private:
    Wirrow connection_;
};

static_assert(WirrowService<LockdownClient>);

// True when a "ProductVersion" text names a system older than 5 (such phones speak no TLS 1.2).
bool is_legacy_product_version(std::string_view version);

}  // namespace wirrow
