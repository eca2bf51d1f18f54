/*
 * Talks to the phone's lockdown service by sending a request dictionary and reading one reply for
 * it. connect() opens the connection, get_value() and start_service() each make one exchange, and
 * start_session() makes up to two before it hands the stream over to TLS. Requests and replies
 * share one connection, so each reply must be read before the next request goes out.
 */
#include "wirrow/services/lockdown.hpp"

#include <charconv>
#include <limits>

#include <spdlog/spdlog.h>

namespace wirrow {

namespace asio = boost::asio;

// Judges by the number before the first dot: "4.3.5" is legacy, "17.1" is not, and a text without
// a dot is taken whole. A leading plus is removed because std::from_chars doesn't accept one.
bool is_legacy_product_version(std::string_view version) {
    std::string_view major = version.substr(0, version.find('.'));
    if (major.starts_with('+')) major.remove_prefix(1);
    std::uint8_t number = 0;
    const auto [end, error] = std::from_chars(major.data(), major.data() + major.size(), number);
    // Text that is empty, has trailing characters as in "4b", or exceeds 255 counts as not legacy.
    if (error != std::errc{} || end != major.data() + major.size()) return false;
    return number < 5;
}

asio::awaitable<Result<LockdownClient>> LockdownClient::connect(WirrowProvider& provider) {
    auto connection = co_await provider.connect(lockdown_port);
    if (!connection) co_return connection.error();
    co_return LockdownClient(std::move(*connection));
}

asio::awaitable<Result<plist::Value>> LockdownClient::get_value(std::optional<std::string> key,
                                                                std::optional<std::string> domain) {
    plist::Dictionary request{{"Label", connection_.label()}, {"Request", "GetValue"}};
    if (key) request.insert("Key", std::move(*key));
    if (domain) request.insert("Domain", std::move(*domain));
    // The dictionary becomes a temporary plist::Value that send_plist() takes by reference.
    // Awaiting the call in the same expression keeps that temporary alive until the send is done.
    if (auto sent = co_await connection_.send_plist(request); !sent) co_return sent.error();
    auto reply = co_await connection_.read_plist();
    if (!reply) co_return reply.error();
    if (plist::Value* value = reply->find("Value")) co_return std::move(*value);
    co_return WirrowError::unexpected_response("missing Value in GetValue response");
}

asio::awaitable<Result<void>> LockdownClient::start_session(const PairingFile& pairing_file) {
    if (!connection_.has_stream()) co_return WirrowError(ErrorKind::NoEstablishedConnection);

    bool legacy = false;
    // A failed query is not fatal and leaves legacy false. It has to come before StartSession,
    // because after that reply the next bytes on the stream belong to the TLS handshake.
    if (auto version = co_await get_value("ProductVersion", std::nullopt))
        if (const auto* text = version->get_if<std::string>()) legacy = is_legacy_product_version(*text);

    const plist::Dictionary request{
        {"Label", connection_.label()},
        {"Request", "StartSession"},
        {"HostID", pairing_file.host_id},
        {"SystemBUID", pairing_file.system_buid},
    };
    if (auto sent = co_await connection_.send_plist(request); !sent) co_return sent.error();
    auto reply = co_await connection_.read_plist();
    if (!reply) co_return reply.error();

    const plist::Value* entry = reply->find("EnableSessionSSL");
    const bool* enable_ssl = entry ? entry->get_if<bool>() : nullptr;
    // An absent entry and one that isn't a boolean are refused alike; a session without TLS is
    // refused just below.
    if (!enable_ssl) co_return WirrowError::unexpected_response("missing EnableSessionSSL in StartSession response");
    if (!*enable_ssl) co_return WirrowError::unexpected_response("EnableSessionSSL is false in StartSession response");
    co_return co_await connection_.start_session(pairing_file, legacy);
}

asio::awaitable<Result<StartedService>> LockdownClient::start_service(std::string name) {
    const plist::Dictionary request{{"Request", "StartService"}, {"Service", std::move(name)}};
    if (auto sent = co_await connection_.send_plist(request); !sent) co_return sent.error();
    auto reply = co_await connection_.read_plist();
    if (!reply) co_return reply.error();

    StartedService service;
    // An absent flag, or one that isn't a boolean, leaves the default of StartedService in place.
    if (const plist::Value* ssl = reply->find("EnableServiceSSL"))
        if (const bool* flag = ssl->get_if<bool>()) service.enable_service_ssl = *flag;

    const plist::Value* port_entry = reply->find("Port");
    const auto* port = port_entry ? port_entry->get_if<plist::Integer>() : nullptr;
    if (!port) {
        spdlog::error("Response didn't contain an integer port");
        co_return WirrowError::unexpected_response("missing Port in StartService response");
    }
    // Refusing negative and oversized numbers first makes the conversion to 64 bits in the later
    // log line exact.
    if (*port < 0 || *port > plist::Integer{std::numeric_limits<std::uint64_t>::max()}) {
        spdlog::error("Port isn't an unsigned integer!");
        co_return WirrowError::unexpected_response("Port is not an unsigned integer in StartService response");
    }
    // Cutting a larger number down to 16 bits would connect to some unrelated port.
    if (*port > plist::Integer{std::numeric_limits<std::uint16_t>::max()}) {
        spdlog::error("Port is out of range: {}", static_cast<std::uint64_t>(*port));
        co_return WirrowError::unexpected_response("Port is out of range in StartService response");
    }
    // The checks above leave 0 to 65535, so this cast keeps the value. Without them 65616 would
    // turn into 80.
    service.port = static_cast<std::uint16_t>(*port);
    co_return service;
}

}  // namespace wirrow
