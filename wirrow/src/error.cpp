/*
 * Builds error values that pair a kind with an optional payload, and turns them into text. The
 * named factories choose the payload type that fits their kind; message() then gives the short
 * text, and debug_string() adds the payload for kinds whose short text leaves it out.
 * from_device_error_type() works the other way, mapping the error text of a device reply to a
 * kind, or to nothing when it finds no match. Because message() fetches some payloads by type, a
 * factory and the code that reads its payload must change together.
 */
#include "wirrow/error.hpp"

#include <stdexcept>
#include <utility>

#include <boost/throw_exception.hpp>

namespace wirrow {
namespace {

// Gives the fixed text of a kind, without its payload. The texts for UnexpectedResponse and
// UnknownErrorType end in a space because message() appends to them directly. The return after the
// switch covers a value outside the listed enumerators; since there is no default label, a
// compiler with switch warnings can point out a new kind that has no text.
std::string base_message(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Socket: return "device socket io failed";
    case ErrorKind::PemParseFailed: return "PEM parse failed";
    case ErrorKind::Tls: return "TLS error";
    case ErrorKind::TlsVerifierBuildFailed: return "TLS verification build failed";
    case ErrorKind::Plist: return "io on plist";
    case ErrorKind::Utf8Conversion: return "can't convert bytes to utf8";
    case ErrorKind::Utf8Parse: return "failed to parse bytes as valid utf8";
    case ErrorKind::IpAddrParse: return "cannot parse string as IpAddr";
    case ErrorKind::NotEnoughBytes: return "not enough bytes";
    case ErrorKind::IntegerOverflow: return "integer overflow";
    case ErrorKind::UnexpectedResponse: return "unexpected response from device: ";
    case ErrorKind::GetProhibited: return "this request was prohibited";
    case ErrorKind::UnknownErrorType: return "unknown error ";
    case ErrorKind::InternalError: return "internal error";
    case ErrorKind::SessionInactive: return "no SSL session is active";
    case ErrorKind::InvalidHostId: return "device does not have pairing file";
    case ErrorKind::NoEstablishedConnection: return "no established connection";
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::ServiceNotFound: return "service not found";
    case ErrorKind::DeviceNotFound: return "device not found";
    case ErrorKind::DeviceLocked: return "device locked";
    case ErrorKind::DeveloperModeDisabled: return "Developer mode is not enabled";
    case ErrorKind::UnsupportedWatchKey: return "unsupported watch key";
    case ErrorKind::MalformedCommand: return "malformed command";
    case ErrorKind::CanceledByUser: return "canceled by user";
    case ErrorKind::BadBuildManifest: return "bad build manifest";
    case ErrorKind::ImageNotMounted: return "image not mounted";
    case ErrorKind::InvalidArguments: return "invalid arguments were passed";
    case ErrorKind::InvalidString: return "invalid string was passed";
    case ErrorKind::BufferTooSmall: return "buffer passed is too small";
    case ErrorKind::Heartbeat: return "heartbeat";
    case ErrorKind::CdTunnel: return "CDTunnel";
    case ErrorKind::UsbmuxdConnect: return "usbmuxd connect";
    }
    return "unknown error kind";
}

// The overloads of this name, one for each sub-kind enum, let the template in PayloadText choose
// by argument type. Another enum added to the payload needs its own overload here, or the visitor
// no longer compiles.
std::string sub_kind_message(HeartbeatError e) {
    switch (e) {
    case HeartbeatError::DeviceAsleep: return "device went to sleep";
    case HeartbeatError::Timeout: return "heartbeat timeout";
    }
    return "heartbeat";
}

std::string sub_kind_message(CdTunnelError e) {
    switch (e) {
    case CdTunnelError::PacketTooShort: return "CDTunnel packet too short";
    case CdTunnelError::InvalidMagic: return "CDTunnel packet invalid magic";
    case CdTunnelError::SizeMismatch: return "proclaimed packet size does not match actual size";
    }
    return "CDTunnel";
}

std::string sub_kind_message(UsbmuxdConnectError e) {
    switch (e) {
    case UsbmuxdConnectError::ConnectionRefused: return "device refused connection";
    case UsbmuxdConnectError::BadCommand: return "bad command";
    case UsbmuxdConnectError::BadDevice: return "bad device";
    case UsbmuxdConnectError::BadVersion: return "usb bad version";
    }
    return "usbmuxd connect";
}

// Visitor for payload_. std::visit needs a call for every type the payload can hold, all with the
// same return type, so even the empty state has an overload, which yields an empty string.
struct PayloadText {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(const boost::system::error_code& e) const { return e.what(); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const plist::Error& e) const { return e.message; }
    // Gives just the count, so the bytes that failed to convert stay out of the text: a payload of
    // 12 bytes reads "12 bytes".
    std::string operator()(const std::vector<std::uint8_t>& bytes) const {
        return std::to_string(bytes.size()) + " bytes";
    }
    std::string operator()(const Sizes& s) const { return std::to_string(s.wanted) + ", " + std::to_string(s.got); }
    // Takes the payload types without an overload of their own above, the sub-kind enums. The
    // others never land here, because overload resolution prefers a non-template function when
    // both match equally well.
    template <class SubKind>
    std::string operator()(SubKind e) const { return sub_kind_message(e); }
};

}  // namespace

// Leaves the payload at its default, which suits kinds whose text needs none. NotEnoughBytes,
// BufferTooSmall, UnexpectedResponse and UnknownErrorType have to come from their factories:
// message() reads their payload with std::get, which throws std::bad_variant_access if another
// type is held.
WirrowError::WirrowError(ErrorKind kind) : kind_(kind) {}

WirrowError WirrowError::socket(boost::system::error_code e) { return {ErrorKind::Socket, e}; }
WirrowError WirrowError::pem_parse_failed(std::string d) { return {ErrorKind::PemParseFailed, std::move(d)}; }
WirrowError WirrowError::tls(boost::system::error_code e) { return {ErrorKind::Tls, e}; }
WirrowError WirrowError::tls_verifier_build_failed(std::string d) {
    return {ErrorKind::TlsVerifierBuildFailed, std::move(d)};
}
WirrowError WirrowError::plist(plist::Error e) { return {ErrorKind::Plist, std::move(e)}; }
WirrowError WirrowError::utf8_conversion(std::vector<std::uint8_t> b) {
    return {ErrorKind::Utf8Conversion, std::move(b)};
}
WirrowError WirrowError::utf8_parse(std::string d) { return {ErrorKind::Utf8Parse, std::move(d)}; }
WirrowError WirrowError::ip_addr_parse(boost::system::error_code e) { return {ErrorKind::IpAddrParse, e}; }
// The required amount goes first and the amount at hand second, so not_enough_bytes(8, 3) reads
// "not enough bytes, expected 8, got 3". buffer_too_small() keeps the same order.
WirrowError WirrowError::not_enough_bytes(std::size_t expected, std::size_t received) {
    return {ErrorKind::NotEnoughBytes, Sizes{expected, received}};
}
WirrowError WirrowError::unexpected_response(std::string t) { return {ErrorKind::UnexpectedResponse, std::move(t)}; }
WirrowError WirrowError::unknown_error_type(std::string t) { return {ErrorKind::UnknownErrorType, std::move(t)}; }
WirrowError WirrowError::internal_error(std::string d) { return {ErrorKind::InternalError, std::move(d)}; }
WirrowError WirrowError::buffer_too_small(std::size_t needed, std::size_t received) {
    return {ErrorKind::BufferTooSmall, Sizes{needed, received}};
}
WirrowError WirrowError::heartbeat(HeartbeatError e) { return {ErrorKind::Heartbeat, e}; }
WirrowError WirrowError::cd_tunnel(CdTunnelError e) { return {ErrorKind::CdTunnel, e}; }
WirrowError WirrowError::usbmuxd_connect(UsbmuxdConnectError e) { return {ErrorKind::UsbmuxdConnect, e}; }

std::string WirrowError::message() const {
    switch (kind_) {
    case ErrorKind::NotEnoughBytes: {
        const auto& s = std::get<Sizes>(payload_);
        return "not enough bytes, expected " + std::to_string(s.wanted) + ", got " + std::to_string(s.got);
    }
    case ErrorKind::BufferTooSmall: {
        const auto& s = std::get<Sizes>(payload_);
        return "buffer passed is too small - needs " + std::to_string(s.wanted) + ", got " + std::to_string(s.got);
    }
    case ErrorKind::UnexpectedResponse: return base_message(kind_) + std::get<std::string>(payload_);
    case ErrorKind::UnknownErrorType:
        return base_message(kind_) + "`" + std::get<std::string>(payload_) + "` returned from device";
    // For these three the sub-kind text replaces the base text, so a timeout reads "heartbeat
    // timeout" and not just "heartbeat".
    case ErrorKind::Heartbeat:
    case ErrorKind::CdTunnel:
    case ErrorKind::UsbmuxdConnect: return std::visit(PayloadText{}, payload_);
    default: return base_message(kind_);
    }
}

// Appends the payload in brackets for the kinds listed, so an internal error with the detail "No
// context" reads "internal error (No context)". The kinds under default show their payload in
// message() already or have none to show. A new kind whose payload message() leaves out must join
// this list, or its detail appears in neither text.
std::string WirrowError::debug_string() const {
    std::string text = message();
    switch (kind_) {
    case ErrorKind::Socket:
    case ErrorKind::PemParseFailed:
    case ErrorKind::Tls:
    case ErrorKind::TlsVerifierBuildFailed:
    case ErrorKind::Plist:
    case ErrorKind::Utf8Conversion:
    case ErrorKind::Utf8Parse:
    case ErrorKind::IpAddrParse:
    case ErrorKind::InternalError: text += " (" + std::visit(PayloadText{}, payload_) + ")"; break;
    default: break;
    }
    return text;
}

std::optional<WirrowError> from_device_error_type(std::string_view error_text, const plist::Dictionary& reply) {
    // These two phrases may stand anywhere inside a longer description, so they are searched for;
    // the codes further down must match the whole text, case included.
    if (error_text.find("NSDebugDescription=Canceled by user.") != std::string_view::npos)
        return WirrowError(ErrorKind::CanceledByUser);
    if (error_text.find("Developer mode is not enabled.") != std::string_view::npos)
        return WirrowError(ErrorKind::DeveloperModeDisabled);

    if (error_text == "DeviceLocked") return WirrowError(ErrorKind::DeviceLocked);
    if (error_text == "GetProhibited") return WirrowError(ErrorKind::GetProhibited);
    if (error_text == "InvalidHostID") return WirrowError(ErrorKind::InvalidHostId);
    if (error_text == "SessionInactive") return WirrowError(ErrorKind::SessionInactive);
    if (error_text == "MalformedCommand") return WirrowError(ErrorKind::MalformedCommand);
    if (error_text == "UnsupportedWatchKey") return WirrowError(ErrorKind::UnsupportedWatchKey);
    // The detail stays "No context" when "DetailedError" is absent or isn't a string.
    if (error_text == "InternalError") {
        std::string detail = "No context";
        if (const plist::Value* entry = reply.find("DetailedError"))
            if (const auto* text = entry->get_if<std::string>()) detail = *text;
        // This phrase turns the general code into ImageNotMounted, and the detail itself is
        // dropped. The search has to come before the move below, which gives the string away.
        if (detail.find("There is no matching entry in the device map for") != std::string::npos)
            return WirrowError(ErrorKind::ImageNotMounted);
        return WirrowError::internal_error(std::move(detail));
    }
    // No match is not a failure here: the caller decides how to report a text it can't classify.
    return std::nullopt;
}

// The exception carries debug_string(), so payload details survive in what(), but the kind does
// not: a handler has only the text to go by. The given location is attached to the exception,
// which can still be caught as std::runtime_error.
void throw_exception_from_error(const WirrowError& error, const boost::source_location& location) {
    boost::throw_with_location(std::runtime_error(error.debug_string()), location);
}

}  // namespace wirrow
