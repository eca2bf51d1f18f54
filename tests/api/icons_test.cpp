/*
 * Follows app icons from the layout that names them to the cache that keeps them. The first test
 * checks how bundle ids are collected from a layout's JSON, and the IconCache test checks eviction
 * by size without a server. The others go through the HTTP API: a layout read stores the layout,
 * /api/icons/batch fetches the icons it names, /api/icon/<id> fetches a single one, and both
 * answer from the shared cache when they can. The cache outlives the unplugging of a phone until a
 * status request finds none attached.
 */
#include "gridlark/api/bundle_ids.hpp"
#include "device_fixture.hpp"
#include "gridlark/device/icon_cache.hpp"
#include "plist/base64.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

TEST(CollectBundleIds, FindsEveryIconOfALayout) {
    struct Case {
        const char* name;
        std::string layout;
        BundleIds ids;
    };
    // Entries count only inside the inner lists, so "x", placed directly in the outer list, is not
    // found while "y" is. displayIdentifier is used only when the bundleIdentifier member is
    // absent: "d1" is found, "d2" loses to "b", and "d3" is dropped because the member exists,
    // though it is null. Empty strings, numbers and an iconLists that is no list are passed over
    // without an error.
    const Case cases[] = {
        {"not an array", R"({"a": [[{"bundleIdentifier": "x"}]]})", {}},
        {"lists only", R"([{"bundleIdentifier": "x"}, [{"bundleIdentifier": "y"}]])", {"y"}},
        {"repeated across dock and folder",
         R"([[{"bundleIdentifier": "a"}], [{"iconLists": [[{"bundleIdentifier": "a"}, {"bundleIdentifier": "b"}]]}]])", {"a", "b"}},
        {"folder in a folder",
         R"([[], [{"iconLists": [[{"iconLists": [[{"bundleIdentifier": "deep"}]]}], "text", [{"bundleIdentifier": "p2"}]]}]])",
         {"deep", "p2"}},
        {"widget stack",
         R"([[], [{"containerBundleIdentifier": "stack", "elements": [{"containerBundleIdentifier": "w1"}, {"bundleIdentifier": "w2"}]}]])",
         {"stack", "w1", "w2"}},
        {"display identifier only without bundle member",
         R"([[{"displayIdentifier": "d1"}, {"bundleIdentifier": "b", "displayIdentifier": "d2"}, {"bundleIdentifier": null, "displayIdentifier": "d3"}]])",
         {"d1", "b"}},
        {"empty and odd values", R"([["s", 1, null, {"bundleIdentifier": ""}, {"containerBundleIdentifier": 5}, {"iconLists": {}}]])", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(collect_bundle_ids(json::parse(c.layout)), c.ids) << c.name;
}

using Icons = DeviceApiTest;

TEST_F(Icons, BatchBeforeAnyLayoutAnswersNoLayout) {
    // A trusted phone is not enough: the batch works from a layout that was read before, and does
    // not read one itself.
    plug_trusted();
    const HttpReply reply = server->get("/api/icons/batch");
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body, R"({"code":"no_device","detail":"No layout loaded"})");
}

TEST_F(Icons, BatchServesEveryIconOnceAndKeepsThemAfterUnplugging) {
    const auto id = plug_trusted();
    ASSERT_EQ(server->get("/api/layout").status, 200u);

    const json icons = server->get("/api/icons/batch").json();
    const auto& expected = sim::small_layout().icons;
    ASSERT_EQ(icons.size(), expected.size());
    // The default "" turns a missing icon into a failed comparison that names its bundle id.
    for (const auto& [bundle_id, png] : expected) EXPECT_EQ(icons.value(bundle_id, ""), plist::base64_encode(png)) << bundle_id;
    const auto fetched = simulator.activity(id).commands;

    EXPECT_EQ(server->get("/api/icons/batch").json(), icons);
    EXPECT_EQ(simulator.activity(id).commands, fetched);  // all cached: the phone is not asked

    simulator.remove_phone(id);
    // No status request comes between the unplugging and this batch; one would empty the cache.
    EXPECT_EQ(server->get("/api/icons/batch").json(), icons);
}

TEST_F(Icons, BatchLeavesOutIconsThePhoneLacks) {
    // The layout is a dock alone, naming one app whose icon the phone has and one it does not
    // know.
    plist::Value icon_state = plist::Array{plist::Array{plist::Dictionary{{"bundleIdentifier", "com.apple.mobilephone"}},
                                                        plist::Dictionary{{"bundleIdentifier", "com.example.none"}}}};
    plug_trusted(Phone().icon_state(icon_state));
    ASSERT_EQ(server->get("/api/layout").status, 200u);
    const json icons = server->get("/api/icons/batch").json();
    EXPECT_EQ(icons.size(), 1u);
    EXPECT_TRUE(icons.contains("com.apple.mobilephone"));
}

TEST_F(Icons, SingleIcon) {
    const auto id = plug_trusted();
    const plist::Data& png = sim::small_layout().icons.at("com.apple.mobilenotes");

    HttpReply reply = server->get("/api/icon/com.apple.mobilenotes");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.content_type, "image/png");
    // A single icon is sent as the raw image bytes, where the batch sends base64 text.
    EXPECT_EQ(reply.body, std::string(png.begin(), png.end()));

    reply = server->get("/api/icon/com.example.unknown");
    EXPECT_EQ(reply.status, 404u);
    EXPECT_EQ(reply.json()["code"], "unknown");
    EXPECT_TRUE(reply.json()["detail"].get<std::string>().starts_with("Icon not found: ")) << reply.body;

    simulator.remove_phone(id);
    EXPECT_EQ(server->get("/api/icon/com.apple.mobilenotes").body, std::string(png.begin(), png.end()));  // cached
    // This icon was not fetched before, so the phone that is gone has to be asked. The answer is
    // 500 device_comm, unlike the 400 no_device given when no phone has been seen.
    reply = server->get("/api/icon/com.apple.mobilesafari");
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.json()["code"], "device_comm");
}

TEST_F(Icons, SingleIconWithoutPhoneAnswersNoDevice) {
    const HttpReply reply = server->get("/api/icon/com.apple.mobilenotes");
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body, R"({"code":"no_device","detail":"No device connected"})");
}

TEST(IconCache, DropsTheLeastRecentlyUsedBeyondItsSize) {
    // The size is in bytes of image data. a, b and c take 9 of the 10; adding the 2 bytes of d
    // would make 11, so b goes and 3 + 3 + 2 = 8 remain.
    IconCache cache(10);
    cache.insert("a", "aaa");
    cache.insert("b", "bbb");
    cache.insert("c", "ccc");
    ASSERT_TRUE(cache.use("a"));  // b is now the least recently used
    cache.insert("d", "dd");
    EXPECT_EQ(cache.bytes(), 8u);
    EXPECT_FALSE(cache.contains("b"));
    for (const char* kept : {"a", "c", "d"}) EXPECT_TRUE(cache.contains(kept)) << kept;

    cache.insert("a", "AAAAAA");  // a new image of a cached app takes the old one's place
    EXPECT_EQ(*cache.find("a"), "AAAAAA");
    // Six bytes for a, three for c and two for d would be 11, so c, now the least recently used,
    // is dropped: 6 + 2 = 8.
    EXPECT_EQ(cache.bytes(), 8u);
    EXPECT_FALSE(cache.contains("c"));

    cache.insert("huge", std::string(11, 'h'));  // larger than the cache: kept out, nothing dropped
    EXPECT_FALSE(cache.contains("huge"));
    // a and d are the two that remain.
    EXPECT_EQ(cache.size(), 2u);

    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(cache.use("a"), nullptr);
}

// Reads the count under the cache's read lock, in a coroutine that is run to its end from the test
// thread.
std::size_t cached_icons(AppState& app) {
    return test::run([&]() -> boost::asio::awaitable<std::size_t> { co_return (co_await app.icon_cache.read())->size(); }());
}

// A phone that sends an icon beyond any app's is not believed, and nothing of it is kept.
TEST_F(Icons, AnIconOverOneMebibyteIsRefused) {
    sim::PhoneSpec spec = Phone();
    // One byte over the limit, next to an icon of exactly the limit, so a comparison that is off
    // by one fails on one side or the other.
    spec.icons["com.apple.mobilenotes"] = plist::Data(1024 * 1024 + 1, 0x89);
    spec.icons["com.apple.mobilesafari"] = plist::Data(1024 * 1024, 0x89);  // the largest believed
    plug_trusted(spec);
    ASSERT_EQ(server->get("/api/layout").status, 200u);

    const json icons = server->get("/api/icons/batch").json();
    EXPECT_FALSE(icons.contains("com.apple.mobilenotes"));
    EXPECT_TRUE(icons.contains("com.apple.mobilesafari"));
    EXPECT_EQ(icons.size(), sim::small_layout().icons.size() - 1);

    // The single route applies the same limit but names the reason, where the batch just leaves
    // the icon out.
    const HttpReply single = server->get("/api/icon/com.apple.mobilenotes");
    EXPECT_EQ(single.status, 404u);
    EXPECT_EQ(single.body, R"({"code":"unknown","detail":"Icon not found: the iPhone sent more than 1 MiB"})");
    // Still one short after both routes have met the large icon, so neither of them stored it.
    EXPECT_EQ(cached_icons(*app), sim::small_layout().icons.size() - 1);
}

TEST_F(Icons, TheCacheIsEmptiedWhenNoPhoneIsAttached) {
    const auto id = plug_trusted();
    ASSERT_EQ(server->get("/api/layout").status, 200u);
    ASSERT_EQ(server->get("/api/icons/batch").status, 200u);
    EXPECT_EQ(cached_icons(*app), sim::small_layout().icons.size());

    simulator.remove_phone(id);
    // Unplugging alone leaves the cache as it is; this status request finds no phone and empties
    // it.
    ASSERT_EQ(server->get("/api/device").status, 200u);
    EXPECT_EQ(cached_icons(*app), 0u);
}

}  // namespace
}  // namespace gridlark
