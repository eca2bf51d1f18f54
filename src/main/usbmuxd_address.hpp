#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

namespace gridlark {

// The environment variable the usbmuxd tools share for the daemon's address; the only thing the
// application reads from its environment.
inline constexpr const char* usbmuxd_address_variable = "USBMUXD_SOCKET_ADDRESS";

// The daemon's Unix socket from the variable's value: "UNIX:/path" or "/path"; the compiled-in
// default when the variable is unset (`value` null). Any other form fails with a printable text.
boost::system::result<std::filesystem::path, std::string> usbmuxd_socket_from(const char* value);

}  // namespace gridlark
