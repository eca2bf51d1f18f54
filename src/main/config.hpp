#pragma once

#include <string_view>

// Everything the application is configured with. Nothing is read from the command line,
// the environment or a file; changing a setting means building a new release.
namespace gridlark::config {

inline constexpr std::string_view product_name = "Gridlark";
inline constexpr std::string_view version = "0.7.0";

// Also the name of the application data folder, inside the per-user configuration folder or,
// when the platform reports none, inside the user's home.
inline constexpr std::string_view identifier = "com.quillmoss.tilebay";

inline constexpr std::string_view update_manifest_endpoint = "https://updates.gridlark.example/updates/update.json";

// The vendor's release key: base64 of a minisign public-key file (comment line, then
// "Ed" + key id + Ed25519 key in base64). Only the public half is ever part of the source.
inline constexpr std::string_view updater_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODNDNDQ2N0NBQzMwRTc2NgpSV1JtNXpDc2ZFYkVnOXZ3TFVpbUxERTNXV0x2"
    "YVVINVJhZysvYW5QT1BhZ0p6RWo1SVF5MDNHZAo=";

inline constexpr std::string_view support_mailbox = "support@gridlark.example";
inline constexpr std::string_view website = "https://gridlark.example";

// The local server the window loads its page from.
inline constexpr unsigned short server_port = 8000;
inline constexpr std::string_view page_address = "http://localhost:8000/";
// Pages the token script may run in. WebKit's URL patterns cannot name a port.
inline constexpr std::string_view page_origin_pattern = "http://localhost/*";

}  // namespace gridlark::config
