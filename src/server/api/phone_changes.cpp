#include "phone_changes.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gridlark {

using json = nlohmann::json;

namespace {

std::string text_member(const json& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Place {
    std::size_t page = 0;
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
};

// Every identifiable item of a layout, keyed by kind and id, in display order.
class Inventory {
public:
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
        const auto app = app_names_.find(widget.name);
        return app != app_names_.end() && !app->second.empty() ? app->second : widget.name;
    }

private:
    void take_entry(const json& entry, const Place& place) {
        if (!entry.is_object()) return;
        if (text_member(entry, "listType") == "folder" && !place.folder) {
            const std::string name = text_member(entry, "displayName");
            add({"folder", name, name, place});
            const auto pages = entry.find("iconLists");
            if (pages == entry.end() || !pages->is_array()) return;
            for (const json& folder_page : *pages) {
                if (!folder_page.is_array()) continue;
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
        app_names_.emplace(key, name);
        add({"app", key, name.empty() ? key : name, place});
    }

    void add(Item item) {
        const std::string key = item.kind + ":" + item.id;
        items_[key].push_back(std::move(item));
    }

    std::map<std::string, std::vector<Item>> items_;
    std::map<std::string, std::string> app_names_;
};

json describe(const Item& item, const Inventory& inventory) {
    return json{{"kind", item.kind},
                {"id", item.id},
                {"name", item.kind == "widget" ? inventory.widget_name(item) : item.name}};
}

// Takes out of both lists the items that kept their place; what is left moved, came or went.
void drop_unmoved(std::vector<Item>& before, std::vector<Item>& after) {
    for (auto it = before.begin(); it != before.end();) {
        const auto same = std::find_if(after.begin(), after.end(), [&](const Item& other) { return other.place == it->place; });
        if (same == after.end()) {
            ++it;
            continue;
        }
        after.erase(same);
        it = before.erase(it);
    }
}

}  // namespace

json phone_changes(const json& before, const json& after) {
    const Inventory old_items(before);
    const Inventory new_items(after);
    json changes{{"added", json::array()}, {"removed", json::array()}, {"moved", json::array()}};

    std::map<std::string, std::pair<std::vector<Item>, std::vector<Item>>> by_key;
    for (const auto& [key, items] : old_items.items()) by_key[key].first = items;
    for (const auto& [key, items] : new_items.items()) by_key[key].second = items;

    for (auto& [key, lists] : by_key) {
        auto& [gone, came] = lists;
        drop_unmoved(gone, came);
        const std::size_t moved = std::min(gone.size(), came.size());
        for (std::size_t i = 0; i < moved; ++i) {
            json entry = describe(came[i], new_items);
            entry["from"] = gone[i].place.to_json();
            entry["to"] = came[i].place.to_json();
            changes["moved"].push_back(std::move(entry));
        }
        const bool is_app = key.starts_with("app:");
        for (std::size_t i = moved; is_app && i < gone.size(); ++i) changes["removed"].push_back(describe(gone[i], old_items));
        for (std::size_t i = moved; is_app && i < came.size(); ++i) changes["added"].push_back(describe(came[i], new_items));
    }
    return changes;
}

}  // namespace gridlark
