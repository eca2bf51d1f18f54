#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/assert/source_location.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

#include "plist/plist.hpp"
#include "plist/value.hpp"

namespace wirrow {

// Numbered in the order callers may rely on; never reorder.
enum class ErrorKind : std::uint8_t {
    Socket,
    PemParseFailed,
    Tls,
    TlsVerifierBuildFailed,
    Plist,
    Utf8Conversion,
    Utf8Parse,
    IpAddrParse,
    NotEnoughBytes,
    IntegerOverflow,
    UnexpectedResponse,
    GetProhibited,
    UnknownErrorType,
    InternalError,
    SessionInactive,
    InvalidHostId,
    NoEstablishedConnection,
    NotFound,
    ServiceNotFound,
    DeviceNotFound,
    DeviceLocked,
    DeveloperModeDisabled,
    UnsupportedWatchKey,
    MalformedCommand,
    CanceledByUser,
    BadBuildManifest,
    ImageNotMounted,
    InvalidArguments,
    InvalidString,
    BufferTooSmall,
    Heartbeat,
    CdTunnel,
    UsbmuxdConnect,
};

enum class HeartbeatError : std::uint8_t { DeviceAsleep, Timeout };
enum class CdTunnelError : std::uint8_t { PacketTooShort, InvalidMagic, SizeMismatch };
enum class UsbmuxdConnectError : std::uint8_t { ConnectionRefused, BadCommand, BadDevice, BadVersion };

// NotEnoughBytes: expected and received; BufferTooSmall: needed and received.
struct Sizes {
    std::size_t wanted = 0;
    std::size_t got = 0;
    bool operator==(const Sizes&) const = default;
};

// The one error type of the device link library: a kind, the payload that kind carries, and a fixed
// English message meant for people. Compare kinds, never messages.
class WirrowError {
public:
    using Payload = std::variant<std::monostate,
                                 boost::system::error_code,  // Socket, Tls, IpAddrParse
                                 std::string,  // PemParseFailed, TlsVerifierBuildFailed, Utf8Parse, texts
                                 plist::Error,               // Plist
                                 std::vector<std::uint8_t>,  // Utf8Conversion: the offending bytes
                                 Sizes,
                                 HeartbeatError,
                                 CdTunnelError,
                                 UsbmuxdConnectError>;

    // For the kinds without a payload.
    explicit WirrowError(ErrorKind kind);
    // boost::system::result needs a default; it is a Socket error without detail.
    WirrowError() : WirrowError(ErrorKind::Socket, boost::system::error_code{}) {}

    static WirrowError socket(boost::system::error_code error);
    static WirrowError pem_parse_failed(std::string detail);
    static WirrowError tls(boost::system::error_code error);
    static WirrowError tls_verifier_build_failed(std::string detail);
    static WirrowError plist(plist::Error error);
    static WirrowError utf8_conversion(std::vector<std::uint8_t> bytes);
    static WirrowError utf8_parse(std::string detail);
    static WirrowError ip_addr_parse(boost::system::error_code error);
    static WirrowError not_enough_bytes(std::size_t expected, std::size_t received);
    static WirrowError unexpected_response(std::string text);
    static WirrowError unknown_error_type(std::string text);
    static WirrowError internal_error(std::string detail);
    static WirrowError buffer_too_small(std::size_t needed, std::size_t received);
    static WirrowError heartbeat(HeartbeatError sub_kind);
    static WirrowError cd_tunnel(CdTunnelError sub_kind);
    static WirrowError usbmuxd_connect(UsbmuxdConnectError sub_kind);

    ErrorKind kind() const { return kind_; }
    const Payload& payload() const { return payload_; }

    // The fixed text for people; payloads show only where the kind's message includes them.
    std::string message() const;
    // The message plus whatever payload it leaves out, for logs.
    std::string debug_string() const;

private:
    WirrowError(ErrorKind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    ErrorKind kind_;
    Payload payload_;
};

// Maps the "Error" text of a device reply to a kind, or nothing when no rule matches.
// `reply` is the whole reply dictionary ("DetailedError" is read from it).
std::optional<WirrowError> from_device_error_type(std::string_view error_text, const plist::Dictionary& reply);

// Found by boost::system::result through argument-dependent lookup when value() meets an error.
[[noreturn]] void throw_exception_from_error(const WirrowError& error, const boost::source_location& location);

template <class T>
using Result = boost::system::result<T, WirrowError>;

}  // namespace wirrow
