/*
 * Exchanges property lists over one stream, each behind its length, and can replace that stream
 * with a TLS one. read_plist() builds on read_plist_value() and turns a reply's "Error" entry into
 * a WirrowError through reported_error(), which tries the known device errors first. All
 * operations share socket_; once it is null, sending and reading fail before any byte moves.
 */
#include <array>

#include <boost/endian/conversion.hpp>
#include <spdlog/spdlog.h>

#include "io.hpp"
#include "plist/plist.hpp"
#include "plist/utf8.hpp"
#include "tls_stream.hpp"
#include "wirrow/utils/describe_plist.hpp"
#include "wirrow/wirrow.hpp"

namespace wirrow {
namespace {

// The text of a reply's "Error" entry, or the error that its shape itself is.
Result<std::string> error_text(const plist::Value& error, const plist::Dictionary& reply) {
    // A number gives way to the string in "ErrorString"; without one its digits serve as the text,
    // so an "Error" of 5 alone yields "5".
    if (const auto* number = error.get_if<plist::Integer>()) {
        if (const plist::Value* text = reply.find("ErrorString"))
            if (const auto* string = text->get_if<std::string>()) return *string;
        return plist::format_integer(*number);
    }
    if (const auto* string = error.get_if<std::string>()) return *string;
    spdlog::error("Error is not a string or integer from read_plist: {}", describe(error));
    return WirrowError::unexpected_response("error value is not a string or integer");
}

// Tries a known kind first, then an unknown error with its description, then the bare text. An
// unrecognised "Foo" with the description "bar" is reported as "Foo (bar)".
WirrowError reported_error(const plist::Value& error, const plist::Dictionary& reply) {
    auto text = error_text(error, reply);
    if (!text) return text.error();
    if (auto known = from_device_error_type(*text, reply)) return std::move(*known);
    if (const plist::Value* description = reply.find("ErrorDescription"))
        if (const auto* string = description->get_if<std::string>())
            return WirrowError::unknown_error_type(*text + " (" + *string + ")");
    return WirrowError::unknown_error_type(std::move(*text));
}

}  // namespace

Wirrow::Wirrow(std::unique_ptr<ReadWrite> socket, std::string label)
    : label_(std::move(label)), socket_(std::move(socket)) {}

// The stream object is kept, so has_stream() still returns true after this; later calls reach the
// closed stream and report its error.
void Wirrow::close() {
    if (socket_) socket_->close();
}

boost::asio::awaitable<Result<void>> Wirrow::send_plist(const plist::Value& value) {
    if (!socket_) co_return WirrowError(ErrorKind::NoEstablishedConnection);
    // The level is tested first because describe() would otherwise build its text even with debug
    // logging off.
    if (spdlog::should_log(spdlog::level::debug)) spdlog::debug("Sending plist: {}", describe(value));

    const std::string document = plist::write_xml(value);
    // This check and the size check below run before anything is written, so a refused message
    // leaves the stream ready for the next one.
    if (!plist::is_valid_utf8(document))
        co_return WirrowError::utf8_conversion(std::vector<std::uint8_t>(document.begin(), document.end()));
    if (document.size() > max_message_size)
        co_return WirrowError::unexpected_response("message of " + std::to_string(document.size()) +
                                                   " bytes exceeds the limit of " + std::to_string(max_message_size));

    std::array<std::uint8_t, 4> prefix;
    // A document of 300 bytes gets the prefix 00 00 01 2C. The limit checked above is far below
    // 2^32, so the cast keeps the full size.
    boost::endian::store_big_u32(prefix.data(), static_cast<std::uint32_t>(document.size()));
    const std::array<boost::asio::const_buffer, 2> message{boost::asio::buffer(prefix),
                                                           boost::asio::buffer(document)};
    for (const auto& part : message)
        if (auto error = co_await write_all(*socket_, part)) co_return WirrowError::socket(error);
    co_return Result<void>{};
}

boost::asio::awaitable<Result<plist::Value>> Wirrow::read_plist_value() {
    if (!socket_) co_return WirrowError(ErrorKind::NoEstablishedConnection);
    spdlog::debug("Reading response size");

    std::array<std::uint8_t, 4> prefix;
    if (auto error = co_await read_exact(*socket_, boost::asio::buffer(prefix))) co_return WirrowError::socket(error);
    const std::uint32_t size = boost::endian::load_big_u32(prefix.data());
    // A length of exactly 67108864 still passes. A refused one leaves its body unread, so the
    // stream no longer stands at the start of a message.
    if (size > max_message_size)
        co_return WirrowError::unexpected_response("message length " + std::to_string(size) +
                                                   " exceeds the limit of " + std::to_string(max_message_size));

    std::vector<std::uint8_t> body;
    if (auto error = co_await read_body(*socket_, size, body)) co_return WirrowError::socket(error);
    auto value = plist::read(body);
    // The whole body has been consumed by now, so after a parse failure the next read still begins
    // at a length prefix.
    if (!value) co_return WirrowError::plist(value.error());
    co_return std::move(*value);
}

boost::asio::awaitable<Result<plist::Dictionary>> Wirrow::read_plist() {
    auto value = co_await read_plist_value();
    if (!value) co_return value.error();
    auto* dictionary = value->get_if<plist::Dictionary>();
    if (!dictionary)
        co_return WirrowError::plist({plist::ErrorKind::Malformed, "expected a dictionary"});
    if (spdlog::should_log(spdlog::level::debug)) spdlog::debug("Received plist: {}", describe(*dictionary));

    if (const plist::Value* error = dictionary->find("Error")) co_return reported_error(*error, *dictionary);
    co_return std::move(*dictionary);
}

boost::asio::awaitable<Result<void>> Wirrow::start_session(const PairingFile& pairing_file, bool legacy) {
    if (legacy) {
        spdlog::warn(
            "Device runs a system older than 5.0; our TLS library offers no protocol older than TLS 1.2, "
            "so this session will probably fail");
    }
    ensure_crypto_provider();
    // The configuration is built while socket_ still owns the plain stream, so an unusable pairing
    // record leaves that stream in place.
    auto config = shared_client_config(pairing_file);
    if (!config) co_return config.error();
    if (!socket_) co_return WirrowError(ErrorKind::NoEstablishedConnection);

    // The TLS stream takes ownership here, which leaves socket_ null. If the handshake fails, both
    // streams are destroyed on return and socket_ stays null; only a finished handshake puts a
    // stream back.
    auto tls = std::make_unique<TlsStream>(std::move(socket_), std::move(*config));
    if (auto error = co_await tls->handshake()) co_return WirrowError::socket(error);
    socket_ = std::move(tls);
    co_return Result<void>{};
}

}  // namespace wirrow
