/*
 * Tests the framed property-list channel over a connected pair of sockets, with the test playing
 * the device at the other end. Frames are a four-byte big-endian length followed by an XML or
 * binary document; tests write raw frames and look at the value or error kind the channel returns,
 * or read back what it sent. The channel's coroutines run on the pair's own context. A last test
 * covers cutting fractions of seconds from dates inside nested values.
 */
#include <chrono>

#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include "bytes_of.hpp"
#include "run_coroutine.hpp"
#include "support/socket_pair.hpp"
#include "wirrow/utils/truncate_dates.hpp"
#include "wirrow/wirrow.hpp"

namespace {

using wirrow::ErrorKind;
using wirrow_test::ChannelPair;
using wirrow_test::frame;
using wirrow_test::frame_binary;
using wirrow_test::frame_xml;
using gridlark::test::run;

// Shifts the seconds by a fixed offset and adds the milliseconds as a fraction: date(100, 500)
// becomes 100 - 978307200 + 0.5 = -978307099.5. Earlier dates are thus negative numbers, which
// matters for rounding.
plist::Date date(std::int64_t seconds_since_epoch, std::int64_t milliseconds = 0) {
    return {static_cast<double>(seconds_since_epoch - 978'307'200) + static_cast<double>(milliseconds) / 1000};
}

TEST(Channel, SendsOneFramedXmlDocument) {
    ChannelPair pair;
    const plist::Value message = plist::Dictionary{{"Request", "GetValue"}, {"Key", "ProductVersion"}};
    // The send finishes before the device end reads anything, so the message has to fit into the
    // socket's buffer.
    ASSERT_TRUE(run(pair.context, pair.channel.send_plist(message)));

    std::uint8_t prefix[4];
    boost::asio::read(pair.device, boost::asio::buffer(prefix));
    std::string body(boost::endian::load_big_u32(prefix), '\0');
    boost::asio::read(pair.device, boost::asio::buffer(body));
    EXPECT_TRUE(body.starts_with("<?xml")) << body;
    // Parsed and compared as a value, so the test does not depend on whitespace or other XML
    // layout.
    EXPECT_EQ(plist::read(gridlark::test::bytes_of(body)).value(), message);
}

TEST(Channel, ReadsBinaryAndXmlAlike) {
    const plist::Value reply = plist::Dictionary{{"Value", "17.5.1"}, {"Count", 3}};
    for (const auto& bytes : {frame_binary(reply), frame_xml(reply)}) {
        ChannelPair pair;
        pair.device_sends(bytes);
        auto read = run(pair.context, pair.channel.read_plist());
        ASSERT_TRUE(read) << read.error().debug_string();
        EXPECT_EQ(plist::Value(*read), reply);
    }
}

TEST(Channel, ArrayIsAValueButNotADictionary) {
    const plist::Value array = plist::Array{1, 2};
    ChannelPair pair;
    // Sent twice because each read consumes one frame. The second read also shows that the first
    // stopped exactly at the frame's end.
    pair.device_sends(frame_binary(array));
    pair.device_sends(frame_binary(array));
    auto value = run(pair.context, pair.channel.read_plist_value());
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, array);
    auto dictionary = run(pair.context, pair.channel.read_plist());
    ASSERT_FALSE(dictionary);
    EXPECT_EQ(dictionary.error().kind(), ErrorKind::Plist);
}

struct ReplyErrorCase {
    const char* name;
    plist::Dictionary reply;
    ErrorKind kind;
    const char* message;
};

class ChannelReplyError : public testing::TestWithParam<ReplyErrorCase> {};

// The frame and the document are valid; it is the `Error` member that makes the read fail. Both
// kind and message are compared.
TEST_P(ChannelReplyError, BecomesAnError) {
    const ReplyErrorCase& c = GetParam();
    ChannelPair pair;
    pair.device_sends(frame_binary(c.reply));
    auto read = run(pair.context, pair.channel.read_plist());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), c.kind);
    EXPECT_EQ(read.error().message(), c.message);
}

// With an `ErrorString`, the string decides the kind and the number is dropped; without one, the
// number itself is reported. A description is added in parentheses only if it is a string, and an
// `Error` that is neither string nor integer is an unexpected response.
INSTANTIATE_TEST_SUITE_P(
    Replies, ChannelReplyError,
    testing::Values(
        ReplyErrorCase{"IntegerWithoutString", {{"Error", 7}}, ErrorKind::UnknownErrorType,
                       "unknown error `7` returned from device"},
        ReplyErrorCase{"IntegerWithString",
                       {{"Error", 7}, {"ErrorString", "DeviceLocked"}},
                       ErrorKind::DeviceLocked,
                       "device locked"},
        ReplyErrorCase{"UnknownWithDescription",
                       {{"Error", "Oops"}, {"ErrorDescription", "it broke"}},
                       ErrorKind::UnknownErrorType,
                       "unknown error `Oops (it broke)` returned from device"},
        ReplyErrorCase{"DescriptionNotAString",
                       {{"Error", "Oops"}, {"ErrorDescription", 1}},
                       ErrorKind::UnknownErrorType,
                       "unknown error `Oops` returned from device"},
        ReplyErrorCase{"SessionInactive", {{"Error", "SessionInactive"}}, ErrorKind::SessionInactive,
                       "no SSL session is active"},
        ReplyErrorCase{"Boolean", {{"Error", true}}, ErrorKind::UnexpectedResponse,
                       "unexpected response from device: error value is not a string or integer"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenStreamCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ErrorKind kind;
};

class ChannelBrokenStream : public testing::TestWithParam<BrokenStreamCase> {};

TEST_P(ChannelBrokenStream, FailsWithoutReadingOn) {
    const BrokenStreamCase& c = GetParam();
    ChannelPair pair;
    pair.device_sends(c.bytes);
    // Ends the stream after the given bytes, so a read that wants more fails at once instead of
    // waiting forever.
    pair.device.shutdown(boost::asio::socket_base::shutdown_send);
    auto read = run(pair.context, pair.channel.read_plist_value());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), c.kind) << read.error().debug_string();
}

// A prefix of 20 followed by two bytes or none ends as a socket error, as the body never
// completes. The cap lies at 0x04000000 = 67108864; 0x04000001 is one above it. No body follows
// that prefix, so trying to read one would give a socket error instead of the expected refusal.
INSTANTIATE_TEST_SUITE_P(
    Streams, ChannelBrokenStream,
    testing::Values(BrokenStreamCase{"EmptyBody", frame(""), ErrorKind::Plist},
                    BrokenStreamCase{"GarbageBody", frame("no plist here"), ErrorKind::Plist},
                    BrokenStreamCase{"ClosedAfterPrefix", {0, 0, 0, 20}, ErrorKind::Socket},
                    BrokenStreamCase{"ClosedInPrefix", {0, 0}, ErrorKind::Socket},
                    BrokenStreamCase{"ClosedMidBody", {0, 0, 0, 20, '<', '?'}, ErrorKind::Socket},
                    // Refused before any buffer is sized from it.
                    BrokenStreamCase{"FourGigabytePrefix", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, ErrorKind::UnexpectedResponse},
                    BrokenStreamCase{"JustAboveTheCap", {0x04, 0x00, 0x00, 0x01}, ErrorKind::UnexpectedResponse}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Channel, BodyAtTheCapIsAccepted) {
    // A length of exactly max_message_size is read, not refused; the stream ends early here.
    ChannelPair pair;
    pair.device_sends({0x04, 0x00, 0x00, 0x00, '<'});
    pair.device.shutdown(boost::asio::socket_base::shutdown_send);
    auto read = run(pair.context, pair.channel.read_plist_value());
    ASSERT_FALSE(read);
    // A refused length would give UnexpectedResponse, so a socket error proves that the channel
    // went on to read the body.
    EXPECT_EQ(read.error().kind(), ErrorKind::Socket);
}

TEST(Channel, StringThatIsNotUtf8IsNotSent) {
    ChannelPair pair;
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the string is
    // invalid.
    auto sent = run(pair.context, pair.channel.send_plist(plist::Dictionary{{"bad", std::string("\xC3\x28")}}));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), ErrorKind::Utf8Conversion);
}

TEST(Channel, WithoutStreamEveryOperationFails) {
    boost::asio::io_context context;
    // A null stream stands for a channel without a connection; both sending and reading must
    // report that instead of using the pointer.
    wirrow::Wirrow channel(nullptr, "label");
    EXPECT_EQ(run(context, channel.send_plist(plist::Dictionary{})).error().kind(), ErrorKind::NoEstablishedConnection);
    EXPECT_EQ(run(context, channel.read_plist()).error().kind(), ErrorKind::NoEstablishedConnection);
}

TEST(Channel, ReadCanBeCancelledByClose) {
    ChannelPair pair;
    boost::asio::steady_timer timer(pair.context, std::chrono::milliseconds(50));
    // The device sends nothing, so only this close can end the read. The timer shares the pair's
    // context and therefore fires while the read is waiting there.
    timer.async_wait([&](auto) { pair.channel.close(); });
    auto read = run(pair.context, pair.channel.read_plist_value());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), ErrorKind::Socket);
}

TEST(DateTruncation, CutsFractionsAtEveryDepth) {
    plist::Value value = plist::Dictionary{
        {"top", date(1614834367, 890)},
        {"whole", date(1614834367)},
        {"nested", plist::Array{plist::Dictionary{{"inner", plist::Array{date(100, 500)}}}}},
        {"before1970", date(-10, 250)},
        {"text", "2021-03-04T05:06:07.890Z"},
    };
    // Changes the value in place, down through dictionaries and arrays. The string that merely
    // looks like a date must stay as it is.
    wirrow::truncate_dates_to_seconds(value);
    const plist::Value expected = plist::Dictionary{
        {"top", date(1614834367)},
        {"whole", date(1614834367)},
        {"nested", plist::Array{plist::Dictionary{{"inner", plist::Array{date(100)}}}}},
        {"before1970", date(-10)},  // 1969-12-31T23:59:50.25Z keeps its seconds field: 50
        {"text", "2021-03-04T05:06:07.890Z"},
    };
    EXPECT_EQ(value, expected);
}

}  // namespace
