/*
 * Compares two layouts and reports what was added, removed or moved as JSON. Each layout is first
 * flattened into an inventory that groups its items by kind and id and numbers them in display
 * order. For each key, items found in the same place on both sides are paired off first, and the
 * leftovers become moves, removals or additions. The pairs that kept their place are then searched
 * for changes of order, so those entries come last in the moved list.
 */
#include "phone_changes.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gridlark {

using json = nlohmann::json;

namespace {

// A missing member and one that is not a string both read as empty, so callers test only for
// emptiness.
std::string text_member(const json& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Place {
    std::size_t page = 0;
    // Unset differs from an empty string: a folder without a name still counts as a folder.
    std::optional<std::string> folder;  // the folder's name for an app inside one

    bool operator==(const Place&) const = default;
    json to_json() const {
        json place{{"page", page}};
        if (folder) place["folder"] = *folder;
        return place;
    }
};

struct Item {
    std::string kind;
    std::string id;
    std::string name;
    Place place;
    std::size_t order = 0;  // in the layout's display order
};

// Every identifiable item of a layout, keyed by kind and id, in display order.
class Inventory {
public:
    // A page that is not an array is skipped but still counted, so later pages keep their index in
    // the raw array.
    explicit Inventory(const json& raw) {
        if (!raw.is_array()) return;
        for (std::size_t page = 0; page < raw.size(); ++page) {
            if (!raw[page].is_array()) continue;
            for (const json& entry : raw[page]) take_entry(entry, Place{page, {}});
        }
    }

    const std::map<std::string, std::vector<Item>>& items() const { return items_; }

    // A widget is named after the app that provides it, when the layout holds that app.
    std::string widget_name(const Item& widget) const {
        // Falls back to the provider's identifier when the app is absent or has no display name.
        const auto app = app_names_.find(widget.name);
        return app != app_names_.end() && !app->second.empty() ? app->second : widget.name;
    }

private:
    // Folders open one level deep: inside a folder, an entry marked as a folder falls through to
    // the widget and app checks, which bounds the recursion.
    void take_entry(const json& entry, const Place& place) {
        if (!entry.is_object()) return;
        if (text_member(entry, "listType") == "folder" && !place.folder) {
            const std::string name = text_member(entry, "displayName");
            // Added before its contents, so a folder's order number is lower than those of the
            // items inside it.
            add({"folder", name, name, place});
            const auto pages = entry.find("iconLists");
            if (pages == entry.end() || !pages->is_array()) return;
            for (const json& folder_page : *pages) {
                if (!folder_page.is_array()) continue;
                // The page within the folder is not recorded, so a shift between two pages of one
                // folder can show only as a change of order.
                for (const json& inner : folder_page) take_entry(inner, Place{place.page, name});
            }
            return;
        }
        if (!text_member(entry, "gridSize").empty()) {
            const std::string provider = text_member(entry, "containerBundleIdentifier");
            add({"widget", provider + "/" + text_member(entry, "widgetIdentifier"), provider, place});
            return;
        }
        std::string key = text_member(entry, "bundleIdentifier");
        if (key.empty()) key = text_member(entry, "displayIdentifier");
        if (key.empty()) return;
        const std::string name = text_member(entry, "displayName");
        // With several entries for one key, emplace keeps the first name.
        app_names_.emplace(key, name);
        add({"app", key, name.empty() ? key : name, place});
    }

    void add(Item item) {
        item.order = count_++;
        const std::string key = item.kind + ":" + item.id;
        items_[key].push_back(std::move(item));
    }

    std::map<std::string, std::vector<Item>> items_;
    std::map<std::string, std::string> app_names_;
    std::size_t count_ = 0;
};

json describe(const Item& item, const Inventory& inventory) {
    return json{{"kind", item.kind},
                {"id", item.id},
                {"name", item.kind == "widget" ? inventory.widget_name(item) : item.name}};
}

using Pair = std::pair<Item, Item>;  // one item before and after

// Takes out of both lists the items that kept their place, into `stayed`; what is left moved,
// came or went.
void drop_unmoved(std::vector<Item>& before, std::vector<Item>& after, std::vector<Pair>& stayed) {
    for (auto it = before.begin(); it != before.end();) {
        // Each item of the new layout is matched at most once, so duplicates pair off one to one:
        // an app twice on page 1 before, and on pages 1 and 2 after, gives one unmoved pair and
        // one leftover on each side.
        const auto same = std::find_if(after.begin(), after.end(), [&](const Item& other) { return other.place == it->place; });
        if (same == after.end()) {
            ++it;
            continue;
        }
        stayed.emplace_back(std::move(*it), std::move(*same));
        after.erase(same);
        it = before.erase(it);
    }
}

// Indexes into `values` of one longest strictly increasing run.
std::vector<bool> longest_increasing(const std::vector<std::size_t>& values) {
    std::vector<std::size_t> tails;  // index of the smallest last value of a run of each length
    // The size of the input stands for "no predecessor" and ends the walk back below.
    std::vector<std::size_t> previous(values.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Finds the first run length whose last value is not smaller than this one; this value
        // then replaces that tail or starts a longer run. For {2, 0, 1}, 0 replaces 2 and 1
        // extends the run, so the result is {false, true, true}: only the first item moved.
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](std::size_t tail, std::size_t value) { return values[tail] < value; });
        if (at != tails.begin()) previous[i] = *std::prev(at);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<bool> kept(values.size(), false);
    for (std::size_t i = tails.empty() ? values.size() : tails.back(); i < values.size(); i = previous[i]) kept[i] = true;
    return kept;
}

// Of the items that kept their page or folder, those whose order against the others changed:
// per place, the items outside the longest run still in their old order, in the new order.
std::vector<Pair> reordered(std::vector<Pair> stayed) {
    // The pairs arrive grouped by key. Sorting them by new order makes the old order numbers, read
    // in sequence, increase exactly where nothing was rearranged.
    std::sort(stayed.begin(), stayed.end(), [](const Pair& a, const Pair& b) { return a.second.order < b.second.order; });
    std::map<std::pair<std::size_t, std::optional<std::string>>, std::vector<const Pair*>> by_place;
    // These pointers refer into the stayed list, which must not be resized or sorted from here on.
    for (const Pair& pair : stayed) by_place[{pair.second.place.page, pair.second.place.folder}].push_back(&pair);
    std::vector<Pair> moved;
    for (const auto& [place, pairs] : by_place) {
        std::vector<std::size_t> old_order;
        for (const Pair* pair : pairs) old_order.push_back(pair->first.order);
        const std::vector<bool> kept = longest_increasing(old_order);
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (!kept[i]) moved.push_back(*pairs[i]);
    }
    // The groups were visited by page and folder name, so this restores the display order across
    // places.
    std::sort(moved.begin(), moved.end(), [](const Pair& a, const Pair& b) { return a.second.order < b.second.order; });
    return moved;
}

}  // namespace

json phone_changes(const json& before, const json& after) {
    const Inventory old_items(before);
    const Inventory new_items(after);
    json changes{{"added", json::array()}, {"removed", json::array()}, {"moved", json::array()}};

    std::map<std::string, std::pair<std::vector<Item>, std::vector<Item>>> by_key;
    // A key present in only one layout leaves the other list empty, so all its items end up as
    // leftovers.
    for (const auto& [key, items] : old_items.items()) by_key[key].first = items;
    for (const auto& [key, items] : new_items.items()) by_key[key].second = items;

    std::vector<Pair> stayed;
    for (auto& [key, lists] : by_key) {
        auto& [gone, came] = lists;
        drop_unmoved(gone, came, stayed);
        // Leftovers are paired in display order and the surplus is added or removed: one gone and
        // two came gives one move and one addition.
        const std::size_t moved = std::min(gone.size(), came.size());
        for (std::size_t i = 0; i < moved; ++i) {
            json entry = describe(came[i], new_items);
            entry["from"] = gone[i].place.to_json();
            entry["to"] = came[i].place.to_json();
            changes["moved"].push_back(std::move(entry));
        }
        // Surplus folders and widgets are not reported. A renamed folder has a new id and so gets
        // no entry itself, but its apps show as moved because their folder name changed.
        const bool is_app = key.starts_with("app:");
        for (std::size_t i = moved; is_app && i < gone.size(); ++i) changes["removed"].push_back(describe(gone[i], old_items));
        for (std::size_t i = moved; is_app && i < came.size(); ++i) changes["added"].push_back(describe(came[i], new_items));
    }
    for (const auto& [was, is] : reordered(std::move(stayed))) {
        json entry = describe(is, new_items);
        entry["from"] = was.place.to_json();
        entry["to"] = is.place.to_json();
        changes["moved"].push_back(std::move(entry));
    }
    return changes;
}

}  // namespace gridlark
