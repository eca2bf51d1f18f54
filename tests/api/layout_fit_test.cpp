// SPDX-License-Identifier: GPL-3.0-or-later
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gridlark/api/layout_check.hpp"
#include "gridlark/api/layout_fit.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

// Short forms: "@Chess" is the app Chess, "W:Weather:small" a small widget of the app Weather;
// any other text stays text. Apps read from the phone carry a member of the phone's own, so a
// test sees whose entry was placed.
json expand(const json& value, bool phone) {
    // The copy keeps the structure and each member is replaced by its expansion, so short forms
    // inside a folder's iconLists or a stack's elements are expanded too.
    if (value.is_array() || value.is_object()) {
        json out = value;
        for (auto& member : out) member = expand(member, phone);
        return out;
    }
    if (!value.is_string()) return value;
    const std::string text = value.get<std::string>();
    if (text.starts_with("@")) {
        json app{{"bundleIdentifier", "com.example." + text.substr(1)}, {"displayName", text.substr(1)}};
        if (phone) app["bundleVersion"] = "phone";
        return app;
    }
    if (text.starts_with("W:")) {
        // In "W:Weather:small" the second colon is at 9, so the app is the 7 characters from 2 and
        // the size starts at 10. The size is required: without a second colon the text cannot be
        // split.
        const auto colon = text.find(':', 2);
        const std::string app = text.substr(2, colon - 2);
        return json{{"containerBundleIdentifier", "com.example." + app}, {"gridSize", text.substr(colon + 1)},
                    {"widgetIdentifier", "com.example." + app + ".widget"}};
    }
    return value;
}

// `count` apps named <prefix>0, <prefix>1, ...
json apps(const std::string& prefix, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back("@" + prefix + std::to_string(i));
    return list;
}

// The display names that expand() gives to the entries of apps() for the same arguments: "@N0"
// becomes an app shown as "N0". Used to compare with `added`.
std::vector<std::string> names(const std::string& prefix, int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.push_back(prefix + std::to_string(i));
    return list;
}

// Takes the entries from `from` up to but not including `to`, so slice(thirty, 24, 30) holds six.
// `to` must not exceed the length of the list.
json slice(const json& list, std::size_t from, std::size_t to) {
    return json(std::vector<json>(list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(to)));
}

// `pages` is a list of lists, one for each page of the folder, even when there is only one.
json folder(const std::string& name, const json& pages) {
    return json{{"displayName", name}, {"iconLists", pages}, {"listType", "folder"}};
}

// Fifteen full pages whose apps both phones hold.
json fifteen_full_pages() {
    // The dock comes first and is empty, so the pages sit at indexes 1 to 15. The "x" in the names
    // keeps page and slot apart: without it, page 1 slot 11 and page 11 slot 1 would both be P111.
    json raw = json::array({json::array()});
    for (int p = 0; p < 15; ++p) raw.push_back(apps("P" + std::to_string(p) + "x", 24));
    return raw;
}

// `raw` is taken by value, so the caller's layout can be used again unchanged.
json with_pages(json raw, const json& extra_pages) {
    for (const auto& page : extra_pages) raw.push_back(page);
    return raw;
}

TEST(LayoutFit, PlacesWhatThePhoneHoldsWhereTheLayoutPutsIt) {
    const json full = fifteen_full_pages();
    const json thirty = apps("N", 30);
    json full_last_one_short = full;
    // Index 15 is the last page. Its last app, P14x23, is removed to free the cell that the folder
    // takes.
    full_last_one_short[15].erase(full_last_one_short[15].end() - 1);
    json full_with_folder = full_last_one_short;
    // The folder opens with the app whose cell it took, followed by the phone's own app, so the
    // page is back at 24 entries and P14x23 still appears once.
    full_with_folder[15].push_back(folder("Other apps", json::array({json::array({"@P14x23", "@New"})})));

    // The three layouts are in short form, while left_out and added hold display names, with
    // widgets as "Weather widget". The phone's own apps start a new page even if the last one has
    // room: @Notes stays alone on its page, N0 to N23 fill the next one and N24 to N29 the one
    // after. Apps that overflow the dock are treated differently and join the first page with
    // room, so E and F land behind G.
    const struct {
        const char* name;
        json layout;
        json phone;
        json fitted;
        std::vector<std::string> left_out;
        std::vector<std::string> added;
        bool added_to_folder = false;
    } cases[] = {
        {"apps the phone lacks are left out",
         json::parse(R"([["@Phone","@Chess"],["@Notes","@Tides","@Atlas"]])"),
         json::parse(R"([["@Phone"],["@Notes"]])"),
         json::parse(R"([["@Phone"],["@Notes"]])"),
         {"Chess", "Tides", "Atlas"}, {}},
        {"the phone's own apps follow the last page in its order, out of its folders",
         json::parse(R"([["@Phone"],["@Notes"]])"),
         json::parse(R"([["@Mail","@Phone"],[{"displayName":"F","iconLists":[["@Zed","@Notes"]],"listType":"folder"},"@Yak"]])"),
         json::parse(R"([["@Phone"],["@Notes"],["@Mail","@Zed","@Yak"]])"),
         {}, {"Mail", "Zed", "Yak"}},
        {"folders keep name and order, lose what is missing and go when emptied",
         json::parse(R"([[],[{"displayName":"Games","iconLists":[["@Chess"],["@Go"]],"listType":"folder"},
                            {"displayName":"Gone","iconLists":[["@Tides"]],"listType":"folder"},"@Notes"]])"),
         json::parse(R"([[],["@Go","@Notes"]])"),
         json::parse(R"([[],[{"displayName":"Games","iconLists":[["@Go"]],"listType":"folder"},"@Notes"]])"),
         {"Chess", "Tides"}, {}},
        {"the dock keeps four; the rest goes to the first page with room",
         json::parse(R"([["@A","@B","@C","@D","@E","@F"],["@G"]])"),
         json::parse(R"([["@A","@B","@C","@D","@E","@F","@G"]])"),
         json::parse(R"([["@A","@B","@C","@D"],["@G","@E","@F"]])"),
         {}, {}},
        {"widgets of missing apps are left out; a stack keeps the widgets it can show",
         json::parse(R"([[],["W:Weather:small","W:Tides:medium",
                            {"containerBundleIdentifier":"com.example.Tides","elements":[
                               {"containerBundleIdentifier":"com.example.Tides","widgetIdentifier":"t"},
                               {"containerBundleIdentifier":"com.example.Weather","widgetIdentifier":"w"}],
                             "gridSize":"small","widgetIdentifier":"t"},"@Weather"]])"),
         json::parse(R"([[],["@Weather"]])"),
         json::parse(R"([[],["W:Weather:small",
                            {"containerBundleIdentifier":"com.example.Weather","elements":[
                               {"containerBundleIdentifier":"com.example.Weather","widgetIdentifier":"w"}],
                             "gridSize":"small","widgetIdentifier":"w"},"@Weather"]])"),
         {"Tides widget"}, {}},
        {"the phone's widgets the layout does not place are kept",
         json::parse(R"([[],["@Notes"]])"),
         json::parse(R"([[],["W:Weather:medium","@Notes","@Weather"]])"),
         json::parse(R"([[],["@Notes"],["W:Weather:medium","@Weather"]])"),
         {}, {"Weather widget", "Weather"}},
        {"an app named twice is placed once, on either side",
         json::parse(R"([["@Notes"],["@Notes","@Mail",{"displayName":"F","iconLists":[["@Mail"]],"listType":"folder"}]])"),
         json::parse(R"([["@Mail","@Mail"],["@Notes"]])"),
         json::parse(R"([["@Notes"],["@Mail"]])"),
         {}, {}},
        {"text and null entries of the layout name nothing; the phone's text is kept",
         json::parse(R"([["@Notes", null],["a note", "@Mail"]])"),
         json::parse(R"([["@Notes","phone text"],["@Mail"]])"),
         json::parse(R"([["@Notes"],["@Mail"],["phone text"]])"),
         {}, {"phone text"}},
        {"new pages hold 24 cells each",
         json::parse(R"([[],["@Notes"]])"),
         with_pages(json::parse(R"([["@Notes"]])"), json::array({apps("N", 30)})),
         json::array({json::array(), json::array({"@Notes"}), slice(thirty, 0, 24), slice(thirty, 24, 30)}),
         {}, names("N", 30)},
        {"at the page limit the phone's own apps go into \"Other apps\" on the last page",
         full, with_pages(full, json::array({json::array({"@New"})})), full_with_folder, {}, {"New"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the phone's side gets the bundleVersion member. The expected layout is expanded the
        // same way, so the comparison fails if an app entry was copied from the saved layout and
        // not from the phone.
        const auto fitted = fit_layout(expand(c.layout, false), expand(c.phone, true));
        ASSERT_TRUE(fitted) << fitted.error();
        EXPECT_EQ(fitted->raw, expand(c.fitted, true)) << fitted->raw.dump();
        // Both lists are compared in order: left_out follows the layout, as in Chess, Tides,
        // Atlas, and added follows the phone.
        EXPECT_EQ(fitted->left_out, c.left_out);
        EXPECT_EQ(fitted->added, c.added);
        EXPECT_EQ(fitted->added_to_folder, c.added_to_folder);
        // The result must also satisfy the check that layouts go through elsewhere, whatever this
        // table expects.
        EXPECT_TRUE(layout_problems(fitted->raw).empty());
    }
}

TEST(LayoutFit, RefusesALayoutThatFitsToNothingOrIsNoLayout) {
    // An empty list has no dock and so is no layout, while a list with only text and null is a
    // layout that names no app; the two get different reasons. A phone layout of the wrong shape
    // is reported as the phone's problem, not the layout's.
    const struct {
        json layout;
        json phone;
        std::string reason;
    } cases[] = {
        {json::parse(R"([["@Chess"],["@Tides","W:Tides:small"]])"), json::parse(R"([["@Notes"]])"), "none of its apps is on this iPhone"},
        {json::parse(R"([[],["text only", null]])"), json::parse(R"([["@Notes"]])"), "none of its apps is on this iPhone"},
        {json::array(), json::parse(R"([["@Notes"]])"), "it is not a layout"},
        {json::parse(R"([["@Notes"]])"), json::object(), "the iPhone's own layout could not be read"},
    };
    for (const auto& c : cases) {
        const auto fitted = fit_layout(expand(c.layout, false), expand(c.phone, true));
        ASSERT_FALSE(fitted) << c.layout.dump();
        EXPECT_EQ(fitted.error(), c.reason);
    }
}

TEST(LayoutFit, NeverLosesOrCopiesAnAppOfThePhone) {
    // Every app of the phone ends up exactly once, whatever the layout asks.
    const json layout = expand(json::parse(R"([["@A","@B","@C","@D","@E"],["@A","@X"],[{"displayName":"F","iconLists":[["@B","@Y"]],"listType":"folder"}]])"), false);
    // The phone holds A to E and one page of 40 apps, more than the 24 cells of a page. The layout
    // asks for five apps in the dock, names A and B twice and wants X and Y, which the phone
    // lacks.
    const json phone = expand(with_pages(json::parse(R"([["@E","@D"],["@C","@B","@A"]])"), json::array({apps("Q", 40)})), true);
    const auto fitted = fit_layout(layout, phone);
    ASSERT_TRUE(fitted) << fitted.error();
    // A multiset, so that an app placed twice makes the comparison fail; a set would hide the
    // copy.
    std::multiset<std::string> placed;
    // A lambda cannot call itself by name, so it receives itself as `self`; the return type is
    // written out because the recursive call needs it before it could be deduced. An item that is
    // neither a folder nor an app with a bundleIdentifier would make at() throw, which is fine
    // here since the phone holds apps only.
    const auto note = [&](const json& item, const auto& self) -> void {
        if (item.contains("iconLists"))
            for (const auto& page : item["iconLists"])
                for (const auto& inner : page) self(inner, self);
        else placed.insert(item.at("bundleIdentifier").get<std::string>());
    };
    for (const auto& list : fitted->raw)
        for (const auto& item : list) note(item, note);
    // What the phone started with, 5 + 40 = 45 apps, each listed once.
    std::multiset<std::string> held{"com.example.A", "com.example.B", "com.example.C", "com.example.D", "com.example.E"};
    for (int i = 0; i < 40; ++i) held.insert("com.example.Q" + std::to_string(i));
    EXPECT_EQ(placed, held);
    // Only apps the phone lacks are reported; the second mentions of A and B are dropped silently.
    EXPECT_EQ(fitted->left_out, (std::vector<std::string>{"X", "Y"}));
}

}  // namespace
}  // namespace gridlark
