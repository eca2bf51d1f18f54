/*
 * Opens a client for the SpringBoard service on a device and sends it commands as property-list
 * dictionaries. connect goes through lockdown to start the service and then dials the port
 * lockdown names; the other methods share the resulting connection_. The two getters read their
 * reply straight after sending, so calls on one client must run one after another or replies would
 * reach the wrong caller.
 */
#include "wirrow/services/springboardservices.hpp"

#include "wirrow/services/lockdown.hpp"
#include "wirrow/utils/truncate_dates.hpp"

namespace wirrow {

namespace asio = boost::asio;

asio::awaitable<Result<SpringBoardServicesClient>> SpringBoardServicesClient::connect(WirrowProvider& provider) {
    auto lockdown = co_await LockdownClient::connect(provider);
    if (!lockdown) co_return lockdown.error();
    auto pairing_file = co_await provider.get_pairing_file();
    if (!pairing_file) co_return pairing_file.error();
    if (auto session = co_await lockdown->start_session(*pairing_file); !session) co_return session.error();

    // The udid is optional: a failed lookup or a value that is not a string leaves it empty, and
    // connecting goes on without it.
    std::optional<std::string> udid;
    if (auto value = co_await lockdown->get_value("UniqueDeviceID", std::nullopt))
        if (auto* text = value->get_if<std::string>()) udid = std::move(*text);

    auto service = co_await lockdown->start_service(springboard_service_name);
    if (!service) co_return service.error();
    auto connection = co_await provider.connect(service->port);
    if (!connection) co_return connection.error();

    // TLS is started on the new connection only when lockdown asked for it, and before the client
    // is returned, so no command goes out ahead of the session.
    if (service->enable_service_ssl) {
        auto service_pairing_file = co_await provider.get_pairing_file();
        if (!service_pairing_file) co_return service_pairing_file.error();
        if (auto session = co_await connection->start_session(*service_pairing_file, false); !session)
            co_return session.error();
    }
    if (udid) connection->set_udid(std::move(*udid));
    co_return SpringBoardServicesClient(std::move(*connection));
}

asio::awaitable<Result<plist::Value>> SpringBoardServicesClient::get_icon_state(
    std::optional<std::string> format_version) {
    plist::Dictionary request{{"command", "getIconState"}};
    if (format_version) request.insert("formatVersion", std::move(*format_version));
    if (auto sent = co_await connection_.send_plist(request); !sent) co_return sent.error();

    auto reply = co_await connection_.read_plist_value();
    if (!reply) co_return reply.error();
    // The reply is read as a value of any kind. Only a dictionary can carry an error key, so an
    // array, for example, is passed on as the icon state.
    if (const auto* dictionary = reply->get_if<plist::Dictionary>())
        if (dictionary->find("error") || dictionary->find("Error"))
            co_return WirrowError::unexpected_response("device returned error in icon state response");
    // Works on the reply in place, so it has to come before the move.
    truncate_dates_to_seconds(*reply);
    co_return std::move(*reply);
}

// Success means the request was sent; no reply is read here.
asio::awaitable<Result<void>> SpringBoardServicesClient::set_icon_state(plist::Value icon_state) {
    const plist::Value request = plist::Dictionary{{"command", "setIconState"}, {"iconState", std::move(icon_state)}};
    co_return co_await connection_.send_plist(request);
}

asio::awaitable<Result<plist::Data>> SpringBoardServicesClient::get_icon_pngdata(std::string bundle_id) {
    const plist::Dictionary request{{"command", "getIconPNGData"}, {"bundleId", std::move(bundle_id)}};
    if (auto sent = co_await connection_.send_plist(request); !sent) co_return sent.error();
    auto reply = co_await connection_.read_plist();
    if (!reply) co_return reply.error();
    // A missing pngData entry and one that is not data end in the same error.
    if (plist::Value* png = reply->find("pngData"))
        if (auto* bytes = png->get_if<plist::Data>()) co_return std::move(*bytes);
    co_return WirrowError::unexpected_response("missing pngData in icon response");
}

}  // namespace wirrow
