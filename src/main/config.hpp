#pragma once

#include <string_view>

#include "project_config.hpp"  // product name, version, identifier, server port, support mailbox, website

// Everything the application is configured with. Nothing is read from the command line or a
// file, and from the environment only the usbmuxd daemon's address (usbmuxd_address.hpp) and
// the user's folders (data_dir.hpp); changing a setting means building a new release.
namespace gridlark::config {

inline constexpr std::string_view update_manifest_endpoint = "https://updates.gridlark.example/updates/update.json";

// The vendor's release key: base64 of a minisign public-key file (comment line, then
// "Ed" + key id + Ed25519 key in base64). Only the public half is ever part of the source.
inline constexpr std::string_view updater_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODNDNDQ2N0NBQzMwRTc2NgpSV1JtNXpDc2ZFYkVnOXZ3TFVpbUxERTNXV0x2"
    "YVVINVJhZysvYW5QT1BhZ0p6RWo1SVF5MDNHZAo=";

// Pages the token script may run in. WebKit's URL patterns cannot name a port.
inline constexpr std::string_view page_origin_pattern = "http://localhost/*";

}  // namespace gridlark::config
