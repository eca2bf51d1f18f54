#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "plist/value.hpp"
#include "wirrow/error.hpp"
#include "wirrow/pairing_file.hpp"
#include "wirrow/read_write.hpp"

namespace wirrow {

// Largest message body read from (or sent to) a device or the usbmuxd daemon: 64 MiB. A large home
// screen with all its data is a few megabytes. A length above this is refused as UnexpectedResponse
// before any buffer is allocated, and the buffer then grows only as bytes actually arrive.
inline constexpr std::size_t max_message_size = 64 * 1024 * 1024;

// One connection to a service on the phone: property-list messages framed by a 4-byte big-endian
// length, over a plain stream or, after start_session, inside TLS.
//
// A connection serves one operation at a time. Nothing here times out; to bound an operation, race
// it against a timer with the completion token's cancellation (for example
// `co_await (channel.read_plist() || timer.async_wait(use_awaitable))` with
// asio::experimental::awaitable_operators) or call close(). A cancelled operation fails with Socket
// and leaves the stream in an unknown position: drop the connection afterwards.
class Wirrow {
public:
    Wirrow(std::unique_ptr<ReadWrite> socket, std::string label);

    Wirrow(Wirrow&&) noexcept = default;
    Wirrow& operator=(Wirrow&&) noexcept = default;

    const std::string& label() const { return label_; }
    const std::optional<std::string>& udid() const { return udid_; }
    void set_udid(std::string udid) { udid_ = std::move(udid); }

    // Sends the value as an XML property list.
    boost::asio::awaitable<Result<void>> send_plist(const plist::Value& value);
    // Reads one message of any kind (XML or binary).
    boost::asio::awaitable<Result<plist::Value>> read_plist_value();
    // Reads one message that must be a dictionary; a reply with an "Error" entry becomes an error.
    boost::asio::awaitable<Result<plist::Dictionary>> read_plist();

    // Upgrades the stream to TLS in place. A failed handshake consumes the plain stream: every later
    // operation fails with NoEstablishedConnection.
    boost::asio::awaitable<Result<void>> start_session(const PairingFile& pairing_file, bool legacy);

    // Ends any pending operation and closes the stream.
    void close();
    bool has_stream() const { return socket_ != nullptr; }

private:
    std::string label_;
    std::optional<std::string> udid_;
    std::unique_ptr<ReadWrite> socket_;
};

}  // namespace wirrow
