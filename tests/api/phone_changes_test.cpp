/*
 * Compares two home screen layouts per case and checks the added, moved and removed items that
 * phone_changes reports. Every case goes through the same loop, which parses the three JSON texts
 * and compares values, so spacing and the order of members do not matter while the order of list
 * entries does.
 */
#include <gtest/gtest.h>

#include "phone_changes.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

// An item counts as moved only if its page or folder changes or its order relative to the others
// does. From a, b, c to b, c, a just a is reported, since b and c keep their order; when x leaves
// the page in front, nothing else is reported as moved.
TEST(PhoneChanges, NamesAppsAddedRemovedAndItemsMoved) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* changes;
    };
    // Copies are paired up place by place: a on pages 1 and 2, then on 0 and 1, keeps its copy on
    // page 1 and moves the other from 2 to 0. An app without a display name is named by its
    // identifier, and a folder is identified by its display name. A widget's id joins container
    // and widget identifier, as in "w/w.x". A layout that is not a list counts as empty, so every
    // app of the other one is added.
    const Case cases[] = {
        {"same layout",
         R"([[{"bundleIdentifier":"a"}],[{"displayName":"F","listType":"folder","iconLists":[[{"bundleIdentifier":"b"}]]}]])",
         R"([[{"bundleIdentifier":"a"}],[{"displayName":"F","listType":"folder","iconLists":[[{"bundleIdentifier":"b"}]]}]])",
         R"({"added":[],"moved":[],"removed":[]})"},
        {"two apps of a page swapped: one moved within it",
         R"([[],[{"bundleIdentifier":"a"},{"bundleIdentifier":"b"}]])",
         R"([[],[{"bundleIdentifier":"b"},{"bundleIdentifier":"a"}]])",
         R"({"added":[],"moved":[{"from":{"page":1},"id":"b","kind":"app","name":"b","to":{"page":1}}],"removed":[]})"},
        {"one app taken to the end of a folder page; an app leaving shifts the rest, which is no move",
         R"([[{"bundleIdentifier":"x"}],[{"displayName":"F","listType":"folder","iconLists":[[{"bundleIdentifier":"a"},{"bundleIdentifier":"b"},{"bundleIdentifier":"c"}]]},{"bundleIdentifier":"d"}]])",
         R"([[],[{"displayName":"F","listType":"folder","iconLists":[[{"bundleIdentifier":"b"},{"bundleIdentifier":"c"},{"bundleIdentifier":"a"}]]},{"bundleIdentifier":"d"}]])",
         R"({"added":[],"moved":[{"from":{"folder":"F","page":1},"id":"a","kind":"app","name":"a","to":{"folder":"F","page":1}}],"removed":[{"id":"x","kind":"app","name":"x"}]})"},
        {"one of two copies moves",
         R"([[],[{"bundleIdentifier":"a"}],[{"bundleIdentifier":"a"}]])",
         R"([[{"bundleIdentifier":"a"}],[{"bundleIdentifier":"a"}],[]])",
         R"({"added":[],"moved":[{"from":{"page":2},"id":"a","kind":"app","name":"a","to":{"page":0}}],"removed":[]})"},
        {"web clip known by its display identifier",
         R"([[],[{"displayIdentifier":"clip","displayName":"Site"}]])",
         R"([[],[]])",
         R"({"added":[],"moved":[],"removed":[{"id":"clip","kind":"app","name":"Site"}]})"},
        {"widget named after its app",
         R"([[],[{"bundleIdentifier":"w","displayName":"Weather"},{"gridSize":"small","containerBundleIdentifier":"w","widgetIdentifier":"w.x"}],[]])",
         R"([[],[{"bundleIdentifier":"w","displayName":"Weather"}],[{"gridSize":"small","containerBundleIdentifier":"w","widgetIdentifier":"w.x"}]])",
         R"({"added":[],"moved":[{"from":{"page":1},"id":"w/w.x","kind":"widget","name":"Weather","to":{"page":2}}],"removed":[]})"},
        {"text, null, keyless entries and a folder without pages are passed over",
         R"([["text",null,{"x":1}],[{"displayName":"F","listType":"folder"}]])",
         R"([[{"displayName":"F","listType":"folder","iconLists":"odd"}],[7,{"bundleIdentifier":"n"}]])",
         R"({"added":[{"id":"n","kind":"app","name":"n"}],"moved":[{"from":{"page":1},"id":"F","kind":"folder","name":"F","to":{"page":0}}],"removed":[]})"},
        {"not a layout at all",
         R"({"not":"a list"})",
         R"([[{"bundleIdentifier":"a"}]])",
         R"({"added":[{"id":"a","kind":"app","name":"a"}],"moved":[],"removed":[]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(phone_changes(json::parse(c.before), json::parse(c.after)), json::parse(c.changes));
    }
}

}  // namespace
}  // namespace gridlark
