/*
 * Drives SpringBoardServicesClient against a simulated phone and checks both the results it
 * returns and the traffic the phone recorded. A test adds a phone, may set a fault on it, and then
 * has with_springboard connect a client, run an operation inside a coroutine and hand back a
 * Result. The fixture's simulator_ holds the shared state: phones and faults go in before the
 * client connects, and activity(device) is read after it has finished. Error paths that differ
 * just in the fault and the expected kind run as a table through SpringBoardFault.
 */
#include <chrono>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "run_coroutine.hpp"
#include "support/simulator_fixture.hpp"
#include "wirrow/services/springboardservices.hpp"
#include "wirrow/utils/truncate_dates.hpp"

namespace {

namespace asio = boost::asio;
using sim::Fault;
using sim::FaultKind;
using sim::FaultPoint;
using wirrow::ErrorKind;
using wirrow::Result;
using wirrow::SpringBoardServicesClient;
using gridlark::test::run;

// Shifts Unix seconds to the 2001 epoch that plist dates count from, 978,307,200 seconds after
// 1970. For example, date(1614834367, 500) gives 636527167.5.
plist::Date date(std::int64_t seconds, std::int64_t milliseconds = 0) {
    return {static_cast<double>(seconds - 978'307'200) + static_cast<double>(milliseconds) / 1000};
}

// Works on its own copy, so the layout passed in stays as it was. Expected values need this
// because the client hands back dates cut to whole seconds.
plist::Value truncated(plist::Value value) {
    wirrow::truncate_dates_to_seconds(value);
    return value;
}

// Connects a client and runs `body` on it.
template <class T, class Body>
Result<T> with_springboard(wirrow::UsbmuxdProvider provider, Body body) {
    // Client and body both live in this coroutine's frame, so a body that is itself a coroutine
    // keeps its captures and a valid client reference until it finishes. The client is gone by the
    // time the result is used, so T must not refer to it. A failed connect returns its error and
    // body is not run.
    return run([](wirrow::UsbmuxdProvider provider, Body body) -> asio::awaitable<Result<T>> {
        auto client = co_await SpringBoardServicesClient::connect(provider);
        if (!client) co_return client.error();
        co_return co_await body(*client);
    }(std::move(provider), std::move(body)));
}

class SpringBoard : public wirrow_test::SimulatorTest {
protected:
    // Opens a new client for each call. The lambda is no coroutine: it passes on the client's
    // awaitable, which with_springboard awaits. A version of std::nullopt leaves formatVersion out
    // of the request.
    Result<plist::Value> icon_state(std::uint32_t device, std::optional<std::string> version = "2") {
        return with_springboard<plist::Value>(provider(device), [version](SpringBoardServicesClient& client) {
            return client.get_icon_state(version);
        });
    }
};

TEST_F(SpringBoard, ConnectChainWithServiceTls) {
    const auto device = add_phone();
    auto udid = with_springboard<std::optional<std::string>>(
        provider(device), [](SpringBoardServicesClient& client) -> asio::awaitable<Result<std::optional<std::string>>> {
            co_return client.connection().udid();
        });
    ASSERT_TRUE(udid) << udid.error().debug_string();
    EXPECT_EQ(*udid, sim::PhoneSpec{}.udid);

    // The counts pin down the connection steps: one extra reconnect or session would fail here
    // even though the udid is right.
    const auto activity = simulator_.activity(device);
    EXPECT_EQ(activity.lockdown_connections, 1u);
    EXPECT_EQ(activity.service_connections, 1u);
    EXPECT_EQ(activity.sessions, 1u);
    EXPECT_EQ(activity.pair_record_reads, 2u);  // the service's own TLS upgrade fetches it again
}

// With service TLS off, the second read made for the service connection falls away, leaving one
// pair record read instead of two.
TEST_F(SpringBoard, PlainServiceConnectionFetchesTheRecordOnce) {
    sim::PhoneSpec spec;
    spec.springboard_tls = false;
    const auto device = add_phone(spec);
    auto state = icon_state(device);
    ASSERT_TRUE(state) << state.error().debug_string();
    EXPECT_EQ(*state, truncated(sim::small_layout().icon_state));
    EXPECT_EQ(simulator_.activity(device).pair_record_reads, 1u);
}

// The fault is narrowed to one key, and its failure must not fail the connect: the outer Result
// succeeds while the optional inside it is empty. The two levels are therefore checked separately.
TEST_F(SpringBoard, FailingUniqueDeviceIdLeavesNoUdid) {
    const auto device = add_phone();
    Fault fault = Fault::error(FaultPoint::GetValue, "GetProhibited");
    fault.key = "UniqueDeviceID";
    simulator_.set_fault(device, fault);
    auto udid = with_springboard<std::optional<std::string>>(
        provider(device), [](SpringBoardServicesClient& client) -> asio::awaitable<Result<std::optional<std::string>>> {
            co_return client.connection().udid();
        });
    ASSERT_TRUE(udid) << udid.error().debug_string();
    EXPECT_FALSE(udid->has_value());
}

TEST_F(SpringBoard, FormatVersionIsSentAsStringOrLeftOut) {
    const auto device = add_phone();
    ASSERT_TRUE(icon_state(device, "2"));
    ASSERT_TRUE(icon_state(device, std::nullopt));
    std::vector<plist::Dictionary> requests;
    for (const auto& request : simulator_.activity(device).requests) {
        const auto& dictionary = *request.get_if<plist::Dictionary>();
        // Requests without a command key are skipped, so connection setup cannot disturb the count
        // below.
        if (dictionary.find("command")) requests.push_back(dictionary);
    }
    ASSERT_EQ(requests.size(), 2u);
    // Whole dictionaries are compared, so a version sent as the integer 2 or an additional key
    // would fail. With std::nullopt the key must be absent, not empty.
    EXPECT_EQ(requests[0], (plist::Dictionary{{"command", "getIconState"}, {"formatVersion", "2"}}));
    EXPECT_EQ(requests[1], (plist::Dictionary{{"command", "getIconState"}}));
}

// The phone serves a date half a second past 1614834367 and the client must return exactly
// 1614834367 in both answer formats. Binary plists store dates as floating-point seconds, so the
// fraction survives encoding there, while XML dates are written in whole seconds.
TEST_F(SpringBoard, DatesComeBackInWholeSeconds) {
    for (auto format : {sim::AnswerFormat::Binary, sim::AnswerFormat::Xml}) {
        sim::PhoneSpec spec;
        spec.answer_format = format;
        spec.icon_state = plist::Array{plist::Array{plist::Dictionary{{"bundleIdentifier", "com.example.a"},
                                                                      {"installed", date(1614834367, 500)}}}};
        const auto device = add_phone(spec);
        auto state = icon_state(device);
        ASSERT_TRUE(state) << state.error().debug_string();
        const plist::Value expected = plist::Array{plist::Array{
            plist::Dictionary{{"bundleIdentifier", "com.example.a"}, {"installed", date(1614834367)}}}};
        EXPECT_EQ(*state, expected);
    }
}

TEST_F(SpringBoard, IconStateDictionaryWithErrorFails) {
    const auto device = add_phone();
    // Even a value of false counts: the presence of the key, in either spelling, makes the answer
    // an error.
    for (const char* key : {"error", "Error"}) {
        Fault fault = Fault::of(FaultPoint::GetIconState, FaultKind::Reply);
        fault.reply = plist::Dictionary{{key, false}};
        simulator_.set_fault(device, fault);
        auto state = icon_state(device);
        ASSERT_FALSE(state) << key;
        EXPECT_EQ(state.error().message(), "unexpected response from device: device returned error in icon state response");
    }
    // A dictionary with neither key is a valid answer and comes back unchanged.
    Fault fault = Fault::of(FaultPoint::GetIconState, FaultKind::Reply);
    fault.reply = plist::Dictionary{{"iconLists", plist::Array{}}};
    simulator_.set_fault(device, fault);
    auto state = icon_state(device);
    ASSERT_TRUE(state) << state.error().debug_string();
    EXPECT_EQ(*state, fault.reply);
}

// Both calls share one client, and a failed set ends the body with its error before the get is
// sent. The new layout holds no dates, so it can be compared without truncation.
TEST_F(SpringBoard, SetThenGetOnOneClient) {
    const auto device = add_phone();
    const plist::Value changed = plist::Array{plist::Array{}, plist::Array{plist::Dictionary{{"bundleIdentifier", "com.example.z"}}}};
    auto state = with_springboard<plist::Value>(
        provider(device), [changed](SpringBoardServicesClient& client) -> asio::awaitable<Result<plist::Value>> {
            if (auto set = co_await client.set_icon_state(changed); !set) co_return set.error();
            co_return co_await client.get_icon_state("2");
        });
    ASSERT_TRUE(state) << state.error().debug_string();
    EXPECT_EQ(*state, changed);
    const auto activity = simulator_.activity(device);
    EXPECT_EQ(activity.last_icon_state, changed);
    // Guards the index below: size() is unsigned, so size() - 2 would wrap round with fewer than
    // two commands. Counting from the back leaves earlier entries out of the check.
    ASSERT_GE(activity.commands.size(), 2u);
    EXPECT_EQ(activity.commands[activity.commands.size() - 2], "setIconState");
    EXPECT_EQ(activity.commands.back(), "getIconState");
}

// The comparison covers the complete tree, so a large reply that was read in part or out of order
// would fail.
TEST_F(SpringBoard, LargeLayoutRoundTrips) {
    sim::PhoneSpec spec;
    spec.icon_state = sim::large_layout().icon_state;
    const auto device = add_phone(spec);
    auto state = icon_state(device);
    ASSERT_TRUE(state) << state.error().debug_string();
    EXPECT_EQ(*state, truncated(sim::large_layout().icon_state));
}

TEST_F(SpringBoard, IconPngData) {
    const auto device = add_phone();
    // Takes the first icon of the layout, which must therefore hold at least one. The lambda below
    // keeps its own copy of the identifier in id.
    const auto& [bundle_id, png] = *sim::small_layout().icons.begin();
    auto icon = with_springboard<plist::Data>(provider(device), [id = bundle_id](SpringBoardServicesClient& client) {
        return client.get_icon_pngdata(id);
    });
    ASSERT_TRUE(icon) << icon.error().debug_string();
    EXPECT_EQ(*icon, png);

    // An empty answer and a pngData of the wrong type, text instead of data, must give the same
    // error.
    for (plist::Value answer : {plist::Value(plist::Dictionary{}), plist::Value(plist::Dictionary{{"pngData", "text"}})}) {
        Fault fault = Fault::of(FaultPoint::GetIconPNGData, FaultKind::Reply);
        fault.reply = answer;
        simulator_.set_fault(device, fault);
        auto missing = with_springboard<plist::Data>(
            provider(device), [](SpringBoardServicesClient& client) { return client.get_icon_pngdata("com.example.none"); });
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().message(), "unexpected response from device: missing pngData in icon response");
    }
}

// One row of the fault table. The name becomes the test's suffix, so GoogleTest needs it to be
// unique in the suite and free of spaces and punctuation.
struct FaultCase {
    const char* name;
    Fault fault;
    ErrorKind kind;
};

// Uses WithParamInterface because SpringBoard already derives from testing::Test, and
// TestWithParam would bring in a second copy of that base.
class SpringBoardFault : public SpringBoard, public testing::WithParamInterface<FaultCase> {};

// Connecting and reading end in one Result here, so a fault while the service is being started
// surfaces in the same place as one in the reply.
TEST_P(SpringBoardFault, EndsInTheRightError) {
    const auto device = add_phone();
    simulator_.set_fault(device, GetParam().fault);
    auto state = icon_state(device);
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().kind(), GetParam().kind) << state.error().debug_string();
}

// The bytes are the complete reply, so a case must supply the four-byte length prefix as well.
Fault raw_bytes(FaultPoint point, std::vector<std::uint8_t> bytes) {
    Fault fault = Fault::of(point, FaultKind::RawBytes);
    fault.bytes = std::move(bytes);
    return fault;
}

// The kind depends on where the exchange breaks: a lost stream or failed handshake is Socket, a
// body that arrives but cannot be parsed is Plist, and an excessive length is UnexpectedResponse.
// InvalidService ends as UnknownErrorType, and usbmuxd result 3 keeps its own kind,
// UsbmuxdConnect.
INSTANTIATE_TEST_SUITE_P(
    Faults, SpringBoardFault,
    testing::Values(
        FaultCase{"CutOff", Fault::of(FaultPoint::GetIconState, FaultKind::CutOff), ErrorKind::Socket},
        FaultCase{"Garbage", Fault::of(FaultPoint::GetIconState, FaultKind::Garbage), ErrorKind::Plist},
        FaultCase{"FourGigabytes", Fault::of(FaultPoint::GetIconState, FaultKind::HugeLength), ErrorKind::UnexpectedResponse},
        FaultCase{"Closed", Fault::of(FaultPoint::GetIconState, FaultKind::Close), ErrorKind::Socket},
        // A binary plist whose only object refers to itself.
        FaultCase{"SelfReferentialBinary",
                  raw_bytes(FaultPoint::GetIconState,
                            {0, 0, 0, 43, 'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA1, 0x00, 0x08, 0, 0, 0, 0, 0, 0,
                             1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10}),
                  ErrorKind::Plist},
        FaultCase{"WrongServiceCertificate", Fault::of(FaultPoint::ServiceHandshake, FaultKind::WrongCertificate),
                  ErrorKind::Socket},
        FaultCase{"StartServiceRefused", Fault::error(FaultPoint::StartService, "InvalidService"),
                  ErrorKind::UnknownErrorType},
        FaultCase{"ServicePortRefused", Fault::usbmuxd_result(FaultPoint::Connect, 3), ErrorKind::UsbmuxdConnect}),
    [](const auto& info) { return std::string(info.param.name); });

// The phone holds back its reply, so the 200 ms timer finishes first and || cancels the read. The
// operator waits for both sides to end, so the read must respond to cancellation, and it no longer
// uses the client when the body returns.
TEST_F(SpringBoard, StalledReplyCanBeRacedAgainstATimer) {
    using namespace asio::experimental::awaitable_operators;
    const auto device = add_phone();
    simulator_.set_fault(device, Fault::of(FaultPoint::GetIconState, FaultKind::Stall));
    auto outcome = with_springboard<bool>(provider(device), [](SpringBoardServicesClient& client) -> asio::awaitable<Result<bool>> {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(200));
        // A read that returned an error Result would still count as finished and give index 0,
        // since || treats just an exception as failure.
        auto winner = co_await (client.get_icon_state("2") || timer.async_wait(asio::use_awaitable));
        co_return winner.index() == 1;  // the timer won; the read was cancelled
    });
    ASSERT_TRUE(outcome) << outcome.error().debug_string();
    EXPECT_TRUE(*outcome);
}

}  // namespace
