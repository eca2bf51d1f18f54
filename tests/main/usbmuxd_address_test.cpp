/*
 * Runs usbmuxd_socket_from over a table of values and checks that each gives the expected socket
 * path or an error naming the variable. Absolute paths pass with or without the UNIX: prefix, a
 * null value gives the default path, and relative, empty and TCP forms are refused.
 */
#include "usbmuxd_address.hpp"

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

namespace gridlark {
namespace {

struct AddressCase {
    // Becomes the last part of the test's name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    const char* value;
    std::optional<std::filesystem::path> expected;  // nullopt: refused

    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
};

class UsbmuxdAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(UsbmuxdAddressTest, ParsesOrRefuses) {
    const auto& c = GetParam();
    auto socket = usbmuxd_socket_from(c.value);
    if (c.expected) {
        // The streamed part is evaluated only when the assertion fails, so error() is not called
        // on a result that holds a path.
        ASSERT_TRUE(socket) << socket.error();
        EXPECT_EQ(*socket, *c.expected);
    } else {
        ASSERT_FALSE(socket) << *socket;
        EXPECT_NE(socket.error().find("USBMUXD_SOCKET_ADDRESS"), std::string::npos) << socket.error();
        // The refused value may itself contain a line break, as in the newline case, and must not
        // carry it into the message.
        EXPECT_EQ(socket.error().find('\n'), std::string::npos) << "one line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, UsbmuxdAddressTest,
    testing::Values(AddressCase{"unset", nullptr, "/var/run/usbmuxd"},
                    AddressCase{"unix_prefix", "UNIX:/tmp/sim/usbmuxd", "/tmp/sim/usbmuxd"},
                    AddressCase{"plain_path", "/tmp/sim/usbmuxd", "/tmp/sim/usbmuxd"},
                    AddressCase{"path_with_colon", "/tmp/a:b", "/tmp/a:b"},
                    AddressCase{"empty", "", std::nullopt},
                    AddressCase{"unix_without_path", "UNIX:", std::nullopt},
                    AddressCase{"unix_relative", "UNIX:tmp/usbmuxd", std::nullopt},
                    AddressCase{"relative", "usbmuxd.sock", std::nullopt},
                    AddressCase{"lowercase_prefix", "unix:/tmp/usbmuxd", std::nullopt},
                    AddressCase{"newline", "sock\nfile", std::nullopt},
                    AddressCase{"tcp", "127.0.0.1:27015", std::nullopt},
                    AddressCase{"tcp_prefix", "TCP:127.0.0.1:27015", std::nullopt}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace gridlark
