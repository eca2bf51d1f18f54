// SPDX-License-Identifier: GPL-3.0-or-later
#include "gridlark/api/layout_fit.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "gridlark/api/layout_check.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

// Fits a home screen layout to the apps and widgets one phone holds. `fit_layout` has a `Fitter`
// index the phone's items, then pass the layout's lists through it in order, dock first, so that
// what the phone lacks drops out and a repeated app keeps its first place. A `PageFiller` working
// on the same `raw` then takes the dock's surplus and after it the phone's items the layout did
// not place. Its `close` puts apps that found no page into one folder, and `layout_problems`
// judges the result. A failure at any of these steps gives an error text instead of a layout.
constexpr const char* other_apps_name = "Other apps";

std::string text_member(const json& item, const char* key) {
    const auto member = item.find(key);
    return member != item.end() && member->is_string() ? member->get<std::string>() : std::string{};
}

bool is_folder(const json& item) { return item.is_object() && text_member(item, "listType") == "folder"; }
// Any `gridSize` but null makes an object a widget. `take`, `learn_name` and `fit_item` test
// `is_folder` first, so a folder that also has a `gridSize` is still opened as a folder there.
bool is_widget(const json& item) {
    const auto size = item.is_object() ? item.find("gridSize") : item.end();
    return item.is_object() && size != item.end() && !size->is_null();
}

// An app's identity: its bundle identifier, or for a web clip its display identifier.
std::optional<std::string> app_key(const json& app) {
    // An empty identifier counts as a missing one, so an app with an empty `bundleIdentifier` is
    // still known by its `displayIdentifier`.
    for (const char* key : {"bundleIdentifier", "displayIdentifier"})
        if (std::string id = text_member(app, key); !id.empty()) return id;
    return std::nullopt;
}

const json& json_array_member(const json& item, const char* key) {
    static const json none = json::array();
    const auto member = item.find(key);
    return member != item.end() && member->is_array() ? *member : none;
}

// A widget's identity: its app, kind and size; a stack's, that of each of its widgets.
std::string widget_key(const json& widget) {
    // A small stack of widgets w1 of app a and w2 of app b, showing the first, gets
    // "small|a|w1|a:w1|b:w2". The order of the elements counts: the same two widgets stacked the
    // other way round have another key.
    std::string key = text_member(widget, "gridSize") + "|" + text_member(widget, "containerBundleIdentifier") + "|" +
                      text_member(widget, "widgetIdentifier");
    for (const json& element : json_array_member(widget, "elements"))
        if (element.is_object()) key += "|" + text_member(element, "containerBundleIdentifier") + ":" + text_member(element, "widgetIdentifier");
    return key;
}

// What the phone holds, by identity, and in its own order.
struct PhoneHoldings {
    std::map<std::string, json> apps;
    std::map<std::string, json> widgets;
    std::set<std::string> widget_apps;  // apps whose widgets the phone shows
    std::vector<json> in_order;         // loose: folders opened, widgets whole
    std::map<std::string, std::string> app_names;

    // Opens folders recursively, so the phone's folders themselves are not kept, only their
    // contents. `emplace` keeps the first of several items with one key, while `in_order` receives
    // them all; `unplaced_phone_items` drops the repeats later.
    void take(const json& item) {
        if (is_folder(item)) {
            for (const json& page : json_array_member(item, "iconLists"))
                if (page.is_array())
                    for (const json& inner : page) take(inner);
            return;
        }
        in_order.push_back(item);
        if (is_widget(item)) {
            widgets.emplace(widget_key(item), item);
            widget_apps.insert(text_member(item, "containerBundleIdentifier"));
            for (const json& element : json_array_member(item, "elements"))
                if (element.is_object()) widget_apps.insert(text_member(element, "containerBundleIdentifier"));
        } else if (item.is_object()) {
            if (const auto key = app_key(item)) apps.emplace(*key, item);
        }
    }

    // An app may show a widget without having an icon in the phone's layout, so either one is
    // proof enough. The empty name is refused because `take` also enters it in `widget_apps` for a
    // widget that names no app.
    bool has_app_for_widget(const std::string& app) const {
        return !app.empty() && (apps.contains(app) || widget_apps.contains(app));
    }
};

class Fitter {
public:
    explicit Fitter(const json& phone) {
        for (const json& list : phone)
            if (list.is_array())
                for (const json& item : list) phone_.take(item);
    }

    // The layout's `list` with only what the phone holds, each app once.
    json fit_list(const json& list) {
        json fitted = json::array();
        if (!list.is_array()) return fitted;
        for (const json& item : list)
            if (auto kept = fit_item(item)) fitted.push_back(std::move(*kept));
        return fitted;
    }

    // Has to be asked before `unplaced_phone_items`, which enters the phone's own items in the
    // same sets and would make the answer true for a layout that matched nothing.
    bool placed_anything() const { return !placed_apps_.empty() || !placed_widgets_.empty(); }

    // The phone's apps and widgets the layout did not place, in the phone's order.
    std::vector<json> unplaced_phone_items() {
        std::vector<json> items;
        for (const json& item : phone_.in_order) {
            if (is_widget(item)) {
                // `insert` both asks and marks: it fails for what the layout placed and for a
                // second copy on the phone. Texts and apps without an identifier have no key to
                // compare, so they are added each time.
                if (!placed_widgets_.insert(widget_key(item)).second) continue;
            } else if (item.is_object()) {
                if (const auto key = app_key(item); key && !placed_apps_.insert(*key).second) continue;
            }
            added_.push_back(name_of(item));
            items.push_back(item);
        }
        return items;
    }

    std::vector<std::string> take_left_out() { return std::move(left_out_); }
    std::vector<std::string> take_added() { return std::move(added_); }

    // Runs before the lists are fitted, since `leave_out` looks names up as it goes. The layout's
    // names are needed for apps the phone lacks; for an app on both sides the phone's name
    // replaces the layout's.
    void learn_names(const json& layout) {
        for (const json& list : layout)
            if (list.is_array())
                for (const json& item : list) learn_name(item);
        for (const auto& [key, app] : phone_.apps) names_.insert_or_assign(key, text_member(app, "displayName"));
    }

private:
    void learn_name(const json& item) {
        if (is_folder(item)) {
            for (const json& page : json_array_member(item, "iconLists"))
                if (page.is_array())
                    for (const json& inner : page) learn_name(inner);
        } else if (item.is_object() && !is_widget(item)) {
            if (const auto key = app_key(item)) names_.emplace(*key, text_member(item, "displayName"));
        }
    }

    // The app's name, else the last part of its identifier.
    std::string app_name(const std::string& key) const {
        const auto name = names_.find(key);
        if (name != names_.end() && !name->second.empty()) return name->second;
        // "org.demo.notes" gives "notes". Without a dot `rfind` returns `npos`, which plus one
        // wraps to 0, so the whole identifier is used.
        return key.substr(key.rfind('.') + 1);
    }

    std::string name_of(const json& item) const {
        if (item.is_string()) return item.get<std::string>();
        if (is_widget(item)) return app_name(text_member(item, "containerBundleIdentifier")) + " widget";
        if (std::string name = text_member(item, "displayName"); !name.empty()) return name;
        const auto key = app_key(item);
        return key ? app_name(*key) : std::string("an item without a name");
    }

    // Reports by name, not by identity: two missing apps with the same name make one entry.
    void leave_out(const json& item) {
        std::string name = name_of(item);
        if (left_out_names_.insert(name).second) left_out_.push_back(std::move(name));
    }

    std::optional<json> fit_item(const json& item) {
        // Text and null entries of the layout name nothing a phone holds.
        if (!item.is_object()) return std::nullopt;
        if (is_folder(item)) return fit_folder(item);
        if (is_widget(item)) return fit_widget(item);
        const auto key = app_key(item);
        if (!key) {
            leave_out(item);
            return std::nullopt;
        }
        // A repeat is dropped without a report, because the app is on the phone and already has
        // its place; only what the phone lacks goes to `leave_out`.
        if (placed_apps_.contains(*key)) return std::nullopt;
        const auto held = phone_.apps.find(*key);
        if (held == phone_.apps.end()) {
            leave_out(item);
            return std::nullopt;
        }
        placed_apps_.insert(*key);
        // The phone's own object is returned, not the layout's, so the layout decides only the
        // position.
        return held->second;
    }

    // Keeps the folder's name and other members from the layout but only the pages that still hold
    // something. A folder left with no page vanishes without an entry of its own; its missing apps
    // were reported one by one.
    std::optional<json> fit_folder(const json& folder) {
        json pages = json::array();
        for (const json& page : json_array_member(folder, "iconLists"))
            if (json fitted = fit_list(page); !fitted.empty()) pages.push_back(std::move(fitted));
        if (pages.empty()) return std::nullopt;
        json fitted = folder;
        fitted["iconLists"] = std::move(pages);
        return fitted;
    }

    // A stack is first cut down to the widgets whose apps the phone has, and its key is taken only
    // afterwards, so a shortened stack can match one the phone shows. A widget the phone does not
    // show is still kept, in the layout's form, if its app is there.
    std::optional<json> fit_widget(const json& widget) {
        json fitted = widget;
        if (const auto elements = widget.find("elements"); elements != widget.end() && elements->is_array()) {
            json kept = json::array();
            for (const json& element : *elements)
                if (element.is_object() && phone_.has_app_for_widget(text_member(element, "containerBundleIdentifier")))
                    kept.push_back(element);
            if (kept.empty()) {
                leave_out(widget);
                return std::nullopt;
            }
            // The stack shows its first widget.
            for (const char* key : {"containerBundleIdentifier", "widgetIdentifier"})
                if (kept.front().contains(key)) fitted[key] = kept.front()[key];
            fitted["elements"] = std::move(kept);
        }
        const std::string key = widget_key(fitted);
        const auto held = phone_.widgets.find(key);
        if (held == phone_.widgets.end() && !phone_.has_app_for_widget(text_member(fitted, "containerBundleIdentifier"))) {
            leave_out(widget);
            return std::nullopt;
        }
        // The key entered here is what makes `unplaced_phone_items` pass over the phone's copy of
        // this widget.
        if (!placed_widgets_.insert(key).second) return std::nullopt;
        return held != phone_.widgets.end() ? held->second : fitted;
    }

    PhoneHoldings phone_;
    std::map<std::string, std::string> names_;
    std::set<std::string> placed_apps_;
    std::set<std::string> placed_widgets_;
    std::vector<std::string> left_out_;
    std::set<std::string> left_out_names_;
    std::vector<std::string> added_;
};

std::size_t cells_of(const json& page) {
    std::size_t cells = 0;
    for (const json& item : page) cells += cell_count(item);
    return cells;
}

bool has_room(const json& page, const json& item) { return cells_of(page) + cell_count(item) <= page_cells; }

// The pages from `raw[1]` on, and what must go into "Other apps" because they are full.
class PageFiller {
public:
    explicit PageFiller(json& raw) : raw_(raw) {}

    // Onto the first page from `first` on with room (`in_order`: onto the last page only, when it
    // is one of those), or a new page while the limit allows, or into "Other apps".
    bool place(json item, std::size_t first, bool in_order) {
        // With a dock and three pages, `raw_.size()` is 4. If `first` is 4 too, the loop finds
        // nothing and a new page 4 is made; the next item tries page 4, and once page 5 exists
        // only that one is tried. Gaps on earlier pages stay open, which keeps the phone's order.
        // `raw_` must already hold the dock, or `size() - 1` would wrap.
        const std::size_t from = in_order ? std::max(first, raw_.size() - 1) : first;
        for (std::size_t p = from; p < raw_.size(); ++p) {
            if (has_room(raw_[p], item)) {
                raw_[p].push_back(std::move(item));
                return true;
            }
        }
        if (raw_.size() - 1 < pages_max) {
            raw_.push_back(json::array({std::move(item)}));
            return true;
        }
        // False means the item has no place at all, and `fit_layout` then gives up the whole fit.
        if (is_widget(item) || is_folder(item)) return false;  // neither fits in a folder
        overflow_.push_back(std::move(item));
        return true;
    }

    bool needs_folder() const { return !overflow_.empty(); }

    // "Other apps" on the last page, making a cell for it from the page's last apps when full.
    std::optional<std::string> close() {
        if (overflow_.empty()) return std::nullopt;
        if (raw_.size() < 2) raw_.push_back(json::array());
        json& last = raw_.back();
        // Only loose apps can give way, as widgets and folders cannot go into the folder. They are
        // taken from the back and put at the front of `overflow_`, so they keep their order and
        // stand ahead of the apps already waiting.
        while (cells_of(last) + 1 > page_cells) {
            auto app = std::find_if(last.rbegin(), last.rend(), [](const json& item) { return !is_widget(item) && !is_folder(item); });
            if (app == last.rend()) return "the last page has no room for the folder \"Other apps\"";
            overflow_.insert(overflow_.begin(), std::move(*app));
            // `app` is a reverse iterator, whose `base()` points one element further on; stepping
            // once more before the conversion hits the app itself.
            last.erase(std::next(app).base());
        }
        // Counted after the loop above, which may have added apps to `overflow_`.
        if (overflow_.size() > folder_page_max * folder_pages_max)
            return std::to_string(overflow_.size()) + " apps do not fit in the folder \"Other apps\" (max " +
                   std::to_string(folder_page_max * folder_pages_max) + ")";
        json pages = json::array();
        // Cuts the apps into pages of at most `folder_page_max`: with a limit of 9, 20 apps would
        // make pages of 9, 9 and 2.
        for (std::size_t i = 0; i < overflow_.size(); i += folder_page_max) {
            const auto end = std::min(overflow_.size(), i + folder_page_max);
            pages.push_back(json(std::vector<json>(overflow_.begin() + static_cast<std::ptrdiff_t>(i),
                                                   overflow_.begin() + static_cast<std::ptrdiff_t>(end))));
        }
        last.push_back(json{{"displayName", other_apps_name}, {"iconLists", std::move(pages)}, {"listType", "folder"}});
        return std::nullopt;
    }

private:
    json& raw_;
    std::vector<json> overflow_;
};

}  // namespace

boost::system::result<FittedLayout, std::string> fit_layout(const json& layout, const json& phone) {
    using Result = boost::system::result<FittedLayout, std::string>;
    const auto fail = [](std::string why) { return Result{boost::system::in_place_error, std::move(why)}; };
    if (!layout.is_array() || layout.empty()) return fail("it is not a layout");
    if (!phone.is_array()) return fail("the iPhone's own layout could not be read");

    Fitter fitter(phone);
    fitter.learn_names(layout);
    // The dock stays at index 0 even when nothing of it is left, while an emptied page is skipped
    // and the later ones move up.
    json raw = json::array({fitter.fit_list(layout[0])});
    for (std::size_t p = 1; p < layout.size(); ++p)
        if (json page = fitter.fit_list(layout[p]); !page.empty()) raw.push_back(std::move(page));
    if (!fitter.placed_anything()) return fail("none of its apps is on this iPhone");

    PageFiller pages(raw);
    // Valid only until the first `place`: appending a page to `raw` may move its elements. The
    // surplus is therefore copied out and cut off before any item is placed.
    json& dock = raw[0];
    if (dock.size() > dock_max) {
        json surplus(dock.begin() + dock_max, dock.end());
        dock.erase(dock.begin() + dock_max, dock.end());
        for (json& item : surplus)
            if (!pages.place(std::move(item), 1, false)) return fail("the dock's surplus finds no room on the pages");
    }
    // After the layout's last page: a full page of the layout gets no more.
    const std::size_t first_new = raw.size();
    for (json& item : fitter.unplaced_phone_items())
        if (!pages.place(std::move(item), first_new, true)) return fail("the iPhone's own widgets find no room after 15 pages");
    const bool added_to_folder = pages.needs_folder();
    if (auto problem = pages.close()) return fail(*problem);

    // Pages and folders that the layout itself overfilled are not spread out above, so they end
    // here as an error, of which only the first problem is named.
    if (const auto problems = layout_problems(raw); !problems.empty())
        return fail("the fitted layout breaks the home screen's limits: " + problems.front());
    return Result{boost::system::in_place_value, FittedLayout{std::move(raw), fitter.take_left_out(), fitter.take_added(), added_to_folder}};
}

}  // namespace gridlark
