#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "wirrow/error.hpp"
#include "wirrow/pairing_file.hpp"
#include "wirrow/wirrow.hpp"

namespace wirrow {

// Where a service client gets its connections and the pairing record from.
class WirrowProvider {
public:
    virtual ~WirrowProvider() = default;

    virtual std::string debug_description() const = 0;
    // A new connection to a TCP port of the phone, carrying label().
    virtual boost::asio::awaitable<Result<Wirrow>> connect(std::uint16_t port) = 0;
    virtual const std::string& label() const = 0;
    virtual boost::asio::awaitable<Result<PairingFile>> get_pairing_file() = 0;
};

// A client that opens itself from a provider with one operation.
template <class Client>
concept WirrowService = requires(WirrowProvider& provider) {
    { Client::connect(provider) } -> std::same_as<boost::asio::awaitable<Result<Client>>>;
};

}  // namespace wirrow
