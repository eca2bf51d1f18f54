// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout_changes.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>

namespace gridlark {

using json = nlohmann::json;

namespace {

struct Place {
    // Doubles as the key under which positions are compared, so two places with the same text
    // count as one.
    std::string where;  // "the Dock", "Page 2", "folder "Games" on Page 2"
    std::size_t index = 0;
    bool operator==(const Place&) const = default;
};

struct Seen {
    std::string name;
    std::vector<Place> places;  // one per copy, in layout order
};

// Answers an empty string for a missing member, one that is not text, or an item that is no
// object, so callers need no type checks of their own.
std::string text_member(const json& item, const char* member) {
    const auto it = item.find(member);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

bool is_folder(const json& item) { return text_member(item, "listType") == "folder"; }

// The identity of an item and the name it is shown by; an empty key for an item with none.
std::pair<std::string, std::string> identity(const json& item) {
    if (item.is_string()) return {"text:" + item.get<std::string>(), "\"" + item.get<std::string>() + "\""};
    if (!item.is_object()) return {};
    const std::string name = text_member(item, "displayName");
    // A folder is known by its name alone, so a renamed one is reported as one folder left out and
    // another added.
    if (is_folder(item)) return {"folder:" + name, "Folder \"" + name + "\""};
    // A grid size marks a widget and is tested before the app identifiers. The size is part of the
    // key, so a resized widget also reads as one left out and one added.
    if (const std::string size = text_member(item, "gridSize"); !size.empty()) {
        const std::string app = text_member(item, "containerBundleIdentifier");
        return {"widget:" + app + "/" + text_member(item, "widgetIdentifier") + "/" + size, "Widget of " + app};
    }
    std::string id = text_member(item, "bundleIdentifier");
    if (id.empty()) id = text_member(item, "displayIdentifier");
    if (id.empty()) return {};
    return {"app:" + id, name.empty() ? id : name};
}

void note(std::map<std::string, Seen>& seen, const json& item, Place place) {
    auto [key, name] = identity(item);
    if (key.empty()) return;
    auto& entry = seen[key];
    entry.name = std::move(name);
    entry.places.push_back(std::move(place));
}

std::map<std::string, Seen> places_of(const json& raw) {
    std::map<std::string, Seen> seen;
    // List 0 is the Dock and list 1 is Page 1. A list that is no array is passed over but keeps
    // its number, so later pages are still named correctly.
    for (std::size_t list = 0; list < raw.size(); ++list) {
        if (!raw[list].is_array()) continue;
        const std::string where = list == 0 ? "the Dock" : "Page " + std::to_string(list);
        for (std::size_t i = 0; i < raw[list].size(); ++i) {
            const json& item = raw[list][i];
            note(seen, item, {where, i});
            if (!is_folder(item) || !item.contains("iconLists") || !item["iconLists"].is_array()) continue;
            // The place includes the page, so when a folder moves to another page, its apps are
            // reported as moved along with it.
            const std::string inside = "folder \"" + text_member(item, "displayName") + "\" on " + where;
            // Positions run on across the folder's pages: after a first page of 9 items, the
            // second starts at 9. An app that only slips over a page break keeps its order and
            // causes no line.
            std::size_t position = 0;
            for (const auto& page : item["iconLists"])
                if (page.is_array())
                    for (const auto& app : page) note(seen, app, {inside, position++});
        }
    }
    return seen;
}

}  // namespace

std::vector<std::string> describe_layout_changes(const json& before, const json& after) {
    const auto old_places = places_of(before);
    const auto new_places = places_of(after);
    std::set<std::string> keys;
    for (const auto& [key, _] : old_places) keys.insert(key);
    for (const auto& [key, _] : new_places) keys.insert(key);

    std::vector<std::string> changes;
    // Per place, the old and new positions of the items that stayed there: moved as a whole
    // block they are still in order, which no line needs to report.
    std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> stayed;
    static const Seen none;
    for (const auto& key : keys) {
        const auto old_it = old_places.find(key);
        const auto new_it = new_places.find(key);
        const Seen& was = old_it != old_places.end() ? old_it->second : none;
        const Seen& is = new_it != new_places.end() ? new_it->second : none;
        const std::string& name = is.name.empty() ? was.name : is.name;
        // Copies are paired in layout order and the surplus is left out or added. A widget once on
        // Pages 1 and 2 and now only on Page 2 gives "moved from Page 1 to Page 2" and "left out
        // (was on Page 2)".
        const std::size_t common = std::min(was.places.size(), is.places.size());
        for (std::size_t i = 0; i < common; ++i) {
            const Place& from = was.places[i];
            const Place& to = is.places[i];
            if (from.where != to.where) changes.push_back(name + " moved from " + from.where + " to " + to.where);
            else stayed[to.where].emplace_back(from.index, to.index);
        }
        for (std::size_t i = common; i < was.places.size(); ++i) changes.push_back(name + " left out (was on " + was.places[i].where + ")");
        for (std::size_t i = common; i < is.places.size(); ++i) changes.push_back(name + " added on " + is.places[i].where);
    }
    for (auto& [where, positions] : stayed) {
        // Sorted by old position, the new positions must rise too. Pairs 1→0 and 2→1, after the
        // first item went away, are in order; 0→0, 1→2, 2→1 gives 0, 2, 1 and is reported, once
        // for the whole place.
        std::sort(positions.begin(), positions.end());
        const bool in_order = std::is_sorted(positions.begin(), positions.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        if (!in_order) changes.push_back("Order changed on " + where);
    }
    return changes;
}

}  // namespace gridlark
