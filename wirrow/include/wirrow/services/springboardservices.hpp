#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "plist/value.hpp"
#include "wirrow/error.hpp"
#include "wirrow/pairing_file.hpp"
#include "wirrow/provider.hpp"
#include "wirrow/wirrow.hpp"

namespace wirrow {

inline constexpr const char* springboard_service_name = "com.apple.springboardservices";

// The home-screen service: reads and writes the icon state and hands out app icons.
// One command at a time; no time-outs (see Wirrow).
class SpringBoardServicesClient {
public:
    explicit SpringBoardServicesClient(Wirrow connection) : connection_(std::move(connection)) {}

    // The whole chain: lockdown connection, pairing record, TLS session, the phone's UDID,
    // StartService, the service connection and its own TLS upgrade when the phone asks for it.
    static boost::asio::awaitable<Result<SpringBoardServicesClient>> connect(WirrowProvider& provider);

    // Dates in the result keep whole seconds only.
    boost::asio::awaitable<Result<plist::Value>> get_icon_state(std::optional<std::string> format_version);
    // Returns once the request is written: the phone sends no answer.
    boost::asio::awaitable<Result<void>> set_icon_state(plist::Value icon_state);
    boost::asio::awaitable<Result<plist::Data>> get_icon_pngdata(std::string bundle_id);

    Wirrow& connection() { return connection_; }

private:
    Wirrow connection_;
};

static_assert(WirrowService<SpringBoardServicesClient>);

}  // namespace wirrow
