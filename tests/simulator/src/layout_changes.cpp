/*
 * Edits a home screen in place, the way it might change between two reads by a client.
 * layout_change_named maps a name to a LayoutChange, and change_layout runs the one matching edit.
 * The edits see icon_state as an array of lists in which list 0 is the dock, so they start at list
 * 1 and leave the dock alone. An edit that finds no app, widget, folder or second page to work on
 * changes nothing and reports nothing.
 */
#include "simulator/layout_changes.hpp"

#include "simulator/layouts.hpp"

namespace sim {
namespace {

// Counts entries, not the space they cover, so a large widget weighs as much as an app.
constexpr std::size_t page_items = 24;

bool has_text(const plist::Value& item, const char* key) {
    const auto* entry = item.get_if<plist::Dictionary>();
    const auto* value = entry ? entry->find(key) : nullptr;
    const auto* text = value ? value->get_if<std::string>() : nullptr;
    return text != nullptr && !text->empty();
}

bool is_widget(const plist::Value& item) { return has_text(item, "gridSize"); }

// An app on its own: not a folder, not a widget.
bool is_app(const plist::Value& item) {
    // A web clip has a display identifier alone and still counts as an app.
    return !is_widget(item) && !has_text(item, "listType") && (has_text(item, "bundleIdentifier") || has_text(item, "displayIdentifier"));
}

// Null when icon_state is no array, the index is past its end or the entry there is no array.
plist::Array* list_at(plist::Value& icon_state, std::size_t index) {
    auto* lists = icon_state.get_if<plist::Array>();
    return lists && index < lists->size() ? (*lists)[index].get_if<plist::Array>() : nullptr;
}

std::size_t list_count(const plist::Value& icon_state) {
    const auto* lists = icon_state.get_if<plist::Array>();
    return lists ? lists->size() : 0;
}

// After the last item of the last page, on a new page when that one is full.
void append_to_last_page(plist::Value& icon_state, plist::Value item) {
    auto* lists = icon_state.get_if<plist::Array>();
    if (lists == nullptr) return;
    // With the dock as the only list there is no last page, and the item opens a new one instead
    // of landing in the dock.
    plist::Array* last = lists->size() > 1 ? (*lists)[lists->size() - 1].get_if<plist::Array>() : nullptr;
    if (last != nullptr && last->size() < page_items) last->push_back(std::move(item));
    else lists->push_back(plist::Array{std::move(item)});
}

void install_app(plist::Value& icon_state, std::map<std::string, plist::Data>& icons, unsigned n) {
    const std::string id = "com.gridlark.sim.newapp" + std::to_string(n);
    // The blue value runs from 40 to 239 and so fits a byte: n = 6 gives 222 % 200 + 40 = 62. The
    // same n again would reuse the identifier, so each new app needs a fresh n.
    icons[id] = solid_png({230, 60, static_cast<std::uint8_t>(40 + (n * 37) % 200)}, 16);
    append_to_last_page(icon_state, plist::Dictionary{
                                        {"bundleIdentifier", id},
                                        {"bundleVersion", "1"},
                                        {"displayIdentifier", id},
                                        {"displayName", "New App " + std::to_string(n)},
                                    });
}

void delete_last_app(plist::Value& icon_state) {
    // The test reads the value before the decrement: four lists give pages 3, 2 and 1, never the
    // dock at 0, and a count of 0 ends at once.
    for (std::size_t page = list_count(icon_state); page-- > 1;) {
        plist::Array* list = list_at(icon_state, page);
        if (list == nullptr) continue;
        // Walks backwards; the --it in the test leaves the iterator on the item to erase. Apps
        // inside folders are not looked at, and the deleted app's icon stays in the icon map.
        for (auto it = list->end(); it != list->begin();) {
            if (!is_app(*--it)) continue;
            list->erase(it);
            return;
        }
    }
}

void move_first_app(plist::Value& icon_state) {
    plist::Array* first = list_at(icon_state, 1);
    if (first == nullptr) return;
    for (auto it = first->begin(); it != first->end(); ++it) {
        if (!is_app(*it)) continue;
        // Taken out before it is appended, as appending may grow the outer array and leave first
        // dangling. This also frees a slot: a single full page of 24 drops to 23 and takes the app
        // back at its end.
        plist::Value app = std::move(*it);
        first->erase(it);
        append_to_last_page(icon_state, std::move(app));
        return;
    }
}

void drop_first_widget(plist::Value& icon_state) {
    for (std::size_t page = 1; page < list_count(icon_state); ++page) {
        plist::Array* list = list_at(icon_state, page);
        if (list == nullptr) continue;
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (!is_widget(*it)) continue;
            list->erase(it);
            return;
        }
    }
}

// Scans the top-level items of the pages in order. The pointer leads into icon_state and holds
// until its lists change.
plist::Dictionary* first_item_on_pages(plist::Value& icon_state, bool (*wanted)(const plist::Value&)) {
    for (std::size_t page = 1; page < list_count(icon_state); ++page) {
        plist::Array* list = list_at(icon_state, page);
        if (list == nullptr) continue;
        for (auto& item : *list) {
            if (wanted(item)) return item.get_if<plist::Dictionary>();
        }
    }
    return nullptr;
}

bool is_folder(const plist::Value& item) {
    const auto* entry = item.get_if<plist::Dictionary>();
    const auto* type = entry ? entry->find("listType") : nullptr;
    const auto* text = type ? type->get_if<std::string>() : nullptr;
    return text != nullptr && *text == "folder";
}

void rename_first_app(plist::Value& icon_state) {
    plist::Array* first = list_at(icon_state, 1);
    if (first == nullptr) return;
    for (auto& item : *first) {
        if (!is_app(item)) continue;
        // is_app accepts dictionaries alone, so get_if cannot be null here.
        auto& entry = *item.get_if<plist::Dictionary>();
        const auto* name = entry.find("displayName");
        const auto* text = name ? name->get_if<std::string>() : nullptr;
        entry.insert("displayName", (text ? *text : std::string("App")) + " 2");
        return;
    }
}

void rename_first_folder(plist::Value& icon_state) {
    if (auto* folder = first_item_on_pages(icon_state, is_folder)) folder->insert("displayName", "Renamed");
}

void swap_first_pages(plist::Value& icon_state) {
    auto* lists = icon_state.get_if<plist::Array>();
    // The dock and two pages make three lists, the fewest that allow a swap.
    if (lists == nullptr || lists->size() < 3) return;
    std::swap((*lists)[1], (*lists)[2]);
}

}  // namespace

std::optional<LayoutChange> layout_change_named(std::string_view name) {
    if (name == "app-installed") return LayoutChange::AppInstalled;
    if (name == "app-deleted") return LayoutChange::AppDeleted;
    if (name == "app-moved") return LayoutChange::AppMoved;
    if (name == "widget-dropped") return LayoutChange::WidgetDropped;
    if (name == "app-renamed") return LayoutChange::AppRenamed;
    if (name == "folder-renamed") return LayoutChange::FolderRenamed;
    if (name == "pages-swapped") return LayoutChange::PagesSwapped;
    return std::nullopt;
}

// icons and n matter to AppInstalled alone; the other edits leave the icon map as it is.
void change_layout(plist::Value& icon_state, std::map<std::string, plist::Data>& icons, LayoutChange change, unsigned n) {
    switch (change) {
    case LayoutChange::AppInstalled: install_app(icon_state, icons, n); return;
    case LayoutChange::AppDeleted: delete_last_app(icon_state); return;
    case LayoutChange::AppMoved: move_first_app(icon_state); return;
    case LayoutChange::WidgetDropped: drop_first_widget(icon_state); return;
    case LayoutChange::AppRenamed: rename_first_app(icon_state); return;
    case LayoutChange::FolderRenamed: rename_first_folder(icon_state); return;
    case LayoutChange::PagesSwapped: swap_first_pages(icon_state); return;
    }
}

}  // namespace sim
