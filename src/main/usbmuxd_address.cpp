#include "usbmuxd_address.hpp"

#include "wirrow/usbmuxd.hpp"

namespace gridlark {

namespace {

// The value as one printable line, for the error text.
std::string printable(std::string_view value) {
    std::string line{value};
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return line;
}

}  // namespace

boost::system::result<std::filesystem::path, std::string> usbmuxd_socket_from(const char* value) {
    // A path and a text convert into each other, so each outcome names its side.
    using boost::system::in_place_error;
    using boost::system::in_place_value;
    if (value == nullptr) return {in_place_value, wirrow::default_usbmuxd_socket_path};
    std::string_view text{value};
    constexpr std::string_view unix_prefix = "UNIX:";
    if (text.starts_with(unix_prefix)) text.remove_prefix(unix_prefix.size());
    if (!text.starts_with('/'))
        return {in_place_error, std::string{usbmuxd_address_variable} + " must be UNIX:/path or /path (a TCP address is not supported): '" +
               printable(value) + "'"};
    return {in_place_value, text};
}

}  // namespace gridlark
