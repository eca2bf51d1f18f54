/*
 * Makes demo phones that share most of their apps but not all, and cuts icon states down to a set
 * of installed apps. demo_phone starts from the same large layout for every index; from index 1 on
 * it picks apps to leave out, filters them away with keep_installed and adds a page of the phone's
 * own. Collecting and filtering walk the same tree of lists, folders and items, and tell folders
 * and widgets by their `listType` and `gridSize` entries. The SpringBoard session also uses
 * keep_installed, on the layouts a host writes.
 */
#include "simulator/several_phones.hpp"

#include <array>
#include <cstdio>
#include <optional>

namespace sim {
namespace {

// Null when the item is no dictionary, the key is missing or its value is no string. The pointer
// reaches into `item` and must not outlive it.
const std::string* text_of(const plist::Value& item, const char* key) {
    const auto* entry = item.get_if<plist::Dictionary>();
    const auto* value = entry ? entry->find(key) : nullptr;
    return value ? value->get_if<std::string>() : nullptr;
}

std::optional<std::string> app_id(const plist::Value& item) {
    // The order matters: displayIdentifier counts only when bundleIdentifier is missing, empty or
    // no string.
    for (const char* key : {"bundleIdentifier", "displayIdentifier"})
        if (const auto* id = text_of(item, key); id && !id->empty()) return *id;
    return std::nullopt;
}

bool is_widget(const plist::Value& item) { return text_of(item, "gridSize") != nullptr; }
bool is_folder(const plist::Value& item) {
    const auto* type = text_of(item, "listType");
    return type && *type == "folder";
}

plist::Array* folder_pages(plist::Value& folder) {
    auto* entry = folder.get_if<plist::Dictionary>();
    auto* pages = entry ? entry->find("iconLists") : nullptr;
    return pages ? pages->get_if<plist::Array>() : nullptr;
}

void collect_apps(const plist::Value& item, std::set<std::string>& apps) {
    if (const auto* list = item.get_if<plist::Array>()) {
        for (const auto& inner : *list) collect_apps(inner, apps);
    } else if (is_folder(item)) {
        // The cast only lets folder_pages take a const item; the pages are read, not changed.
        // Going back through collect_apps also covers folders inside folders.
        if (const auto* pages = folder_pages(const_cast<plist::Value&>(item))) collect_apps(*pages, apps);
    } else if (!is_widget(item)) {
        if (auto id = app_id(item)) apps.insert(*id);
    }
}

// Whether `item` stays on a phone that holds `installed`; a folder keeps only what stays.
bool keep(plist::Value& item, const std::set<std::string>& installed) {
    if (is_folder(item)) {
        plist::Array* pages = folder_pages(item);
        if (pages == nullptr) return true;
        // The predicate itself trims: keep() cuts down a nested folder before deciding whether it
        // stays.
        for (auto& page : *pages)
            if (auto* apps = page.get_if<plist::Array>())
                std::erase_if(*apps, [&](plist::Value& inner) { return !keep(inner, installed); });
        // Pages left without apps go, so a folder whose last app is missing disappears with it. A
        // page that is no list is left alone.
        std::erase_if(*pages, [](const plist::Value& page) {
            const auto* apps = page.get_if<plist::Array>();
            return apps && apps->empty();
        });
        return !pages->empty();
    }
    if (is_widget(item)) {
        // A widget goes with the app that supplies it; one that names no app stays.
        const auto* container = text_of(item, "containerBundleIdentifier");
        return container == nullptr || installed.contains(*container);
    }
    const auto id = app_id(item);
    return !id || installed.contains(*id);
}

}  // namespace

std::set<std::string> apps_of(const plist::Value& icon_state) {
    std::set<std::string> apps;
    collect_apps(icon_state, apps);
    return apps;
}

plist::Value keep_installed(const plist::Value& icon_state, const std::set<std::string>& installed) {
    // Works on a copy. A top-level page that loses all its items stays as an empty list, unlike a
    // page in a folder, so the pages keep their positions.
    plist::Value kept = icon_state;
    if (auto* lists = kept.get_if<plist::Array>())
        for (auto& list : *lists)
            if (auto* items = list.get_if<plist::Array>())
                std::erase_if(*items, [&](plist::Value& item) { return !keep(item, installed); });
    return kept;
}

DemoPhone demo_phone(std::size_t index) {
    static constexpr std::array<const char*, 3> names = {"Gridlark Demo iPhone", "Mia's iPhone", "Shop iPhone 3"};
    DemoPhone phone;
    phone.name = index < names.size() ? names[index] : "Demo iPhone " + std::to_string(index + 1);
    char udid[32];
    // The 21 fixed characters and four hex digits fit the buffer: index 0 ends in 801E, index 1 in
    // 801F.
    std::snprintf(udid, sizeof udid, "00008110-0019544A0C38%04zX", 0x801E + index);
    phone.udid = udid;
    phone.layout = large_layout();
    if (index == 0) return phone;

    // Every (index + 6)th generated app is missing; the dock's and the system's apps stay.
    std::set<std::string> lacking;
    std::size_t seen = 0;
    // The set is sorted, so a given index lacks the same apps on each run. `seen` counts generated
    // ids only: index 1 loses the 7th, the 14th and so on.
    for (const auto& id : apps_of(phone.layout.icon_state))
        if (id.starts_with("com.gridlark.sim.") && ++seen % (index + 6) == 0) lacking.insert(id);
    std::set<std::string> installed = apps_of(phone.layout.icon_state);
    for (const auto& id : lacking) {
        installed.erase(id);
        phone.layout.icons.erase(id);
    }
    phone.layout.icon_state = keep_installed(phone.layout.icon_state, installed);

    // A page of apps only this phone holds.
    static constexpr std::array<const char*, 5> own = {"Tides", "Atlas", "Chess Club", "Night Sky", "Trail Log"};
    plist::Array page;
    for (std::size_t i = 0; i < own.size(); ++i) {
        const std::string id = "com.gridlark.phone" + std::to_string(index) + ".app" + std::to_string(i);
        // The casts wrap at 256: index 7 would give a blue of 280, stored as 24.
        phone.layout.icons[id] = solid_png({static_cast<std::uint8_t>(30 * i), 90, static_cast<std::uint8_t>(40 * index)}, 16);
        page.push_back(plist::Dictionary{{"bundleIdentifier", id}, {"displayIdentifier", id},
                                         {"displayName", std::string(own[i]) + " " + std::to_string(index + 1)}});
    }
    if (auto* lists = phone.layout.icon_state.get_if<plist::Array>()) {
        // The dock is the first list, so 16 lists are already 15 pages.
        if (lists->size() >= 16) lists->pop_back();  // room for it within 15 pages
        lists->push_back(std::move(page));
    }
    return phone;
}

}  // namespace sim
