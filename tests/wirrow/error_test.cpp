/*
 * Pins down how a device's error text turns into an error kind and how errors render as messages.
 * Two parameterised suites each run a short body over a table of literal rows, so covering another
 * case means adding a row and leaving the body alone. The first suite passes text plus a reply
 * dictionary to the mapping function; the second renders errors that were already built. A final
 * test covers the route by which an error leaves a Result as an exception. No connection is
 * involved.
 */
#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include "wirrow/error.hpp"

namespace {

using wirrow::ErrorKind;
using wirrow::WirrowError;

// One row of the mapping table. An empty kind means the text must produce no error, and reply is
// the dictionary from which extra context may be read.
struct MappingCase {
    const char* text;
    plist::Dictionary reply;
    std::optional<ErrorKind> kind;
    const char* detail = nullptr;  // the InternalError detail, when kind is InternalError
};

class DeviceErrorMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(DeviceErrorMapping, MapsTextToKind) {
    const MappingCase& c = GetParam();
    const auto mapped = wirrow::from_device_error_type(c.text, c.reply);
    // Presence is compared first and stops the test on a mismatch, so dereferencing c.kind below
    // is valid. A row that expects no mapping then leaves at the return.
    ASSERT_EQ(mapped.has_value(), c.kind.has_value()) << c.text;
    if (!mapped) return;
    EXPECT_EQ(mapped->kind(), *c.kind) << c.text;
    // Rows without a detail skip this, because asking std::get for a string fails when the payload
    // holds something else.
    if (c.detail) {
        EXPECT_EQ(std::get<std::string>(mapped->payload()), c.detail);
    }
}

// Plain names must match exactly: "devicelocked" and "DeviceLocked " with its trailing space both
// map to nothing. Other rows match on a phrase inside a longer text. For InternalError the reply
// decides: a missing DetailedError or the non-string 5 gives "No context", "disk full" is passed
// on, and a sentence about no matching entry in the device map changes the kind to
// ImageNotMounted.
INSTANTIATE_TEST_SUITE_P(
    Rules, DeviceErrorMapping,
    testing::Values(
        MappingCase{"DeviceLocked", {}, ErrorKind::DeviceLocked},
        MappingCase{"devicelocked", {}, std::nullopt},
        MappingCase{"DeviceLocked ", {}, std::nullopt},
        MappingCase{"GetProhibited", {}, ErrorKind::GetProhibited},
        MappingCase{"InvalidHostID", {}, ErrorKind::InvalidHostId},
        MappingCase{"SessionInactive", {}, ErrorKind::SessionInactive},
        MappingCase{"MalformedCommand", {}, ErrorKind::MalformedCommand},
        MappingCase{"UnsupportedWatchKey", {}, ErrorKind::UnsupportedWatchKey},
        MappingCase{"Error Domain=x Code=1 \"NSDebugDescription=Canceled by user.\" more", {},
                    ErrorKind::CanceledByUser},
        // Containment wins over an exact name at the start.
        MappingCase{"InvalidHostID Developer mode is not enabled.", {}, ErrorKind::DeveloperModeDisabled},
        MappingCase{"InternalError", {}, ErrorKind::InternalError, "No context"},
        MappingCase{"InternalError", {{"DetailedError", 5}}, ErrorKind::InternalError, "No context"},
        MappingCase{"InternalError", {{"DetailedError", "disk full"}}, ErrorKind::InternalError, "disk full"},
        MappingCase{"InternalError",
                    {{"DetailedError", "Failed: There is no matching entry in the device map for x. Sorry"}},
                    ErrorKind::ImageNotMounted},
        MappingCase{"SomethingNew", {}, std::nullopt},
        MappingCase{"", {}, std::nullopt}));

struct MessageCase {
    WirrowError error;
    const char* message;
};

class ErrorMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(ErrorMessage, RendersFixedText) { EXPECT_EQ(GetParam().error.message(), GetParam().message); }

// The internal error row shows that its detail stays out of the message, whereas unexpected
// responses and unknown types include theirs. For the size errors the argument order matters:
// not_enough_bytes(16, 3) must read "expected 16, got 3".
INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorMessage,
    testing::Values(
        MessageCase{WirrowError::socket(boost::asio::error::eof), "device socket io failed"},
        MessageCase{WirrowError::plist({plist::ErrorKind::Malformed, "bad"}), "io on plist"},
        MessageCase{WirrowError::utf8_conversion({0xFF}), "can't convert bytes to utf8"},
        MessageCase{WirrowError::internal_error("secret detail"), "internal error"},
        MessageCase{WirrowError::unexpected_response("missing Value in GetValue response"),
                    "unexpected response from device: missing Value in GetValue response"},
        MessageCase{WirrowError::unknown_error_type("Oops (broken)"), "unknown error `Oops (broken)` returned from device"},
        MessageCase{WirrowError::not_enough_bytes(16, 3), "not enough bytes, expected 16, got 3"},
        MessageCase{WirrowError::buffer_too_small(1024, 12), "buffer passed is too small - needs 1024, got 12"},
        MessageCase{WirrowError(ErrorKind::InvalidHostId), "device does not have pairing file"},
        MessageCase{WirrowError(ErrorKind::DeveloperModeDisabled), "Developer mode is not enabled"},
        MessageCase{WirrowError::heartbeat(wirrow::HeartbeatError::DeviceAsleep), "device went to sleep"},
        MessageCase{WirrowError::heartbeat(wirrow::HeartbeatError::Timeout), "heartbeat timeout"},
        MessageCase{WirrowError::cd_tunnel(wirrow::CdTunnelError::SizeMismatch),
                    "proclaimed packet size does not match actual size"},
        MessageCase{WirrowError::usbmuxd_connect(wirrow::UsbmuxdConnectError::BadVersion), "usb bad version"},
        MessageCase{WirrowError::usbmuxd_connect(wirrow::UsbmuxdConnectError::ConnectionRefused),
                    "device refused connection"}));

TEST(ErrorResult, ValueOnErrorThrowsWithTheMessage) {
    wirrow::Result<int> failed = WirrowError(ErrorKind::DeviceLocked);
    EXPECT_THROW(
        {
            try {
                (void)failed.value();
            } catch (const std::exception& e) {
                // The search accepts other text around the message. The exception is then
                // rethrown, since EXPECT_THROW would otherwise see the statement finish normally
                // and report a failure.
                EXPECT_NE(std::string(e.what()).find("device locked"), std::string::npos);
                throw;
            }
        },
        std::exception);
}

}  // namespace
