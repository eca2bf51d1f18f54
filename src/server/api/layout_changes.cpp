// SPDX-License-Identifier: GPL-3.0-or-later
#include "gridlark/api/layout_changes.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace gridlark {

using json = nlohmann::json;

namespace {

// --- Reading a layout -------------------------------------------------------------------

std::string text(const json& item, const char* member) {
    // A missing member, a member that is not a string and an empty string all read as empty, so
    // callers test for emptiness alone.
    if (!item.is_object()) return {};
    const auto it = item.find(member);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// Whether a value counts as set, the way the page tests it.
bool truthy(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    // Arrays and objects count as set even when they have no elements; null does not.
    return !value.is_null();
}

bool is_folder(const json& item) { return text(item, "listType") == "folder"; }
// The contains test must come first: operator[] on a const object needs the key to exist.
bool is_widget(const json& item) { return item.is_object() && item.contains("gridSize") && truthy(item["gridSize"]); }

// An app's identity is its bundleIdentifier, or its displayIdentifier when the first is missing or
// empty. Folders and widgets answer empty, which callers take as "not an app".
std::string app_key(const json& item) {
    if (!item.is_object() || is_folder(item) || is_widget(item)) return {};
    std::string id = text(item, "bundleIdentifier");
    return id.empty() ? text(item, "displayIdentifier") : id;
}

// An app's or widget's identity; empty for folders and entries the summary passes over.
std::string item_key(const json& item) {
    // Widgets are tested first because app_key answers empty for them. The prefixes keep the kinds
    // apart, so a widget never pairs with an app. The size is left out of the key, so a resized
    // widget is still the same widget.
    if (is_widget(item)) {
        const std::string app = text(item, "containerBundleIdentifier");
        const std::string widget = text(item, "widgetIdentifier");
        if (!app.empty() || !widget.empty()) return "widget:" + app + "/" + widget;
        const auto elements = item.find("elements");
        if (elements == item.end() || !elements->is_array() || elements->empty()) return {};
        // A widget without identifiers of its own is known by its elements, in order: two of them
        // give stack:[["app1","w1"],["app2","w2"]]. Changing the elements or their order therefore
        // makes it another item.
        json parts = json::array();
        for (const json& inner : *elements)
            parts.push_back(inner.is_object() ? json{text(inner, "containerBundleIdentifier"), text(inner, "widgetIdentifier")}
                                              : inner);
        return "stack:" + parts.dump();
    }
    const std::string id = app_key(item);
    return id.empty() ? std::string{} : "app:" + id;
}

// Visits the apps of a folder page by page, with their keys, and passes over pages that are not
// arrays and entries without a key.
template <class Visit>
void for_each_folder_app(const json& folder, Visit visit) {
    const auto pages = folder.find("iconLists");
    if (pages == folder.end() || !pages->is_array()) return;
    for (const json& page : *pages)
        if (page.is_array())
            for (const json& app : page)
                if (std::string key = item_key(app); !key.empty()) visit(app, std::move(key));
}

// Stands for "none" wherever an index is expected: an item outside folders, a folder without a
// counterpart, the end of a chain in longest_increasing.
constexpr std::size_t no_folder = static_cast<std::size_t>(-1);

// A folder as match_folders compares it: page and index say where it sits, keys what it holds.
struct Folder {
    std::string name;
    std::size_t page = 0;
    std::size_t index = 0;
    std::vector<std::string> keys;  // of its apps
};

struct Entry {
    std::string key;
    // Points into the layout the inventory was made from, which must therefore outlive it.
    const json* item = nullptr;
    std::size_t page = 0;
    std::size_t folder = no_folder;  // into Inventory::folders
};

struct Inventory {
    std::vector<const json*> lists;  // 0 the dock, then the pages
    std::vector<Entry> items;        // in reading order, a folder's apps at the folder's place
    std::vector<Folder> folders;
    std::map<std::string, std::string> app_names;  // by app key
};

// Flattens a layout into lists, items and folders. Anything but an array gives an empty inventory.
Inventory inventory_of(const json& raw) {
    // Static because the pointers kept in lists outlive this call. A list that is not an array
    // counts as an empty one, so the page numbers after it do not shift.
    static const json no_list = json::array();
    Inventory seen;
    if (!raw.is_array()) return seen;
    for (const json& list : raw) seen.lists.push_back(list.is_array() ? &list : &no_list);
    for (std::size_t page = 0; page < seen.lists.size(); ++page) {
        const json& list = *seen.lists[page];
        for (std::size_t index = 0; index < list.size(); ++index) {
            const json& item = list[index];
            if (is_folder(item)) {
                // The index is taken before the folder is added, so it names the new folder; the
                // entries below keep it as their link to that folder.
                const std::size_t folder = seen.folders.size();
                seen.folders.push_back({text(item, "displayName"), page, index, {}});
                for_each_folder_app(item, [&](const json& app, std::string key) {
                    // The key is copied here first, since the next line moves it away.
                    seen.folders[folder].keys.push_back(key);
                    seen.items.push_back({std::move(key), &app, page, folder});
                });
            } else if (std::string key = item_key(item); !key.empty()) {
                seen.items.push_back({std::move(key), &item, page, no_folder});
            }
            // Folders and widgets have an empty app key and give no name. When an app appears
            // twice, the later name that is not empty wins.
            if (const std::string app = app_key(item); !app.empty())
                if (std::string name = text(item, "displayName"); !name.empty()) seen.app_names[app] = std::move(name);
        }
    }
    return seen;
}

// The keys of the items on each list, a folder's apps included.
std::vector<std::vector<std::string>> keys_per_list(const Inventory& layout) {
    // Sized by the number of lists, so a page without items still has its own empty element and
    // the indexes match the page numbers.
    std::vector<std::vector<std::string>> keys(layout.lists.size());
    for (const Entry& entry : layout.items) keys[entry.page].push_back(entry.key);
    return keys;
}

// Counts common keys with their copies: a, a, b against a, b, b gives 2, because each match uses
// up one copy on the left.
std::size_t shared_count(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::map<std::string_view, std::size_t> left;
    for (const auto& key : a) ++left[key];
    std::size_t shared = 0;
    for (const auto& key : b)
        if (auto it = left.find(key); it != left.end() && it->second > 0) {
            --it->second;
            ++shared;
        }
    return shared;
}

// shared[i][j]: how many items list i of one layout and list j of the other have in common.
std::vector<std::vector<double>> shared_per_list_pair(const std::vector<std::vector<std::string>>& a,
                                                      const std::vector<std::vector<std::string>>& b) {
    using PerList = std::map<std::size_t, std::size_t>;
    // Turns the lists inside out, into how often a key occurs on which list. Looking up keys is
    // then enough to find the pairs of lists that share something, without comparing all lists
    // with each other. The views point into the strings of the argument.
    auto lists_of = [](const std::vector<std::vector<std::string>>& lists) {
        std::map<std::string_view, PerList> counts;
        for (std::size_t list = 0; list < lists.size(); ++list)
            for (const auto& key : lists[list]) ++counts[key][list];
        return counts;
    };
    std::vector<std::vector<double>> shared(a.size(), std::vector<double>(b.size(), 0));
    const auto in_b = lists_of(b);
    for (const auto& [key, per_list_a] : lists_of(a)) {
        const auto found = in_b.find(key);
        if (found == in_b.end()) continue;
        // A key that is twice on list 1 of one layout and once on list 2 of the other adds 1 to
        // shared[1][2], the smaller of the two counts.
        for (const auto& [i, count_a] : per_list_a)
            for (const auto& [j, count_b] : found->second) shared[i][j] += static_cast<double>(std::min(count_a, count_b));
    }
    return shared;
}

// --- Pairing pages and folders ------------------------------------------------------------

constexpr std::ptrdiff_t unmatched = -1;

struct PageMatch {
    std::vector<std::ptrdiff_t> became;  // per list of `before`, the list of `after` it became
    // Page numbers of pages that traded contents, the lower one first.
    std::vector<std::pair<std::size_t, std::size_t>> swaps;
};

// Pairs the pages of two layouts in order: as many pairs as the shorter layout has pages (a
// page the user emptied is still that page), and among those pairings the one that keeps the
// most items on their page, so that removing one page does not count every later item as moved.
PageMatch match_pages(const Inventory& before, const Inventory& after) {
    constexpr double pair_weight = 1;  // a pair of pages in order outweighs one item in common, not two
    const auto a = keys_per_list(before);
    const auto b = keys_per_list(after);
    const auto shared = shared_per_list_pair(a, b);
    // The value of pairing two pages. Two pairs with nothing in common score 2, while one pair
    // sharing two items scores 3 and wins. The 0.05 lets two empty pages prefer each other over a
    // page they share nothing with.
    auto likeness = [&](std::size_t i, std::size_t j) {
        return pair_weight + (a[i].empty() && b[j].empty() ? 0.05 : shared[i][j]);
    };
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // best[i][j] is the highest score reachable with the pages from i on before and from j on
    // after. The extra row and column stay 0 for "no pages left". Filling runs backwards because
    // each cell needs its later neighbours, and stops at 1 to keep the dock out.
    std::vector<std::vector<double>> best(n + 1, std::vector<double>(m + 1, 0));
    for (std::size_t i = n; i-- > 1;)
        for (std::size_t j = m; j-- > 1;)
            best[i][j] = std::max({best[i + 1][j], best[i][j + 1], likeness(i, j) + best[i + 1][j + 1]});

    PageMatch match{std::vector<std::ptrdiff_t>(n, unmatched), {}};
    if (n > 0 && m > 0) match.became[0] = 0;  // the dock stays the dock
    // Follows the table forwards to recover the pairs. Say pages 1 and 2 hold a, b and c, and only
    // c is left on page 1: best[1][1] is 2, pairing 1 with 1 gives just 1, so page 1 is skipped
    // and page 2 became page 1.
    for (std::size_t i = 1, j = 1; i < n && j < m;) {
        // Comparing doubles exactly works because the same expression filled the table. Being
        // tested first, a pair wins over skipping a page when both score the same.
        if (best[i][j] == likeness(i, j) + best[i + 1][j + 1]) {
            match.became[i++] = static_cast<std::ptrdiff_t>(j++);
        } else if (best[i][j] == best[i + 1][j]) {
            ++i;
        } else {
            ++j;
        }
    }
    // Two pages whose whole contents traded places are one swap, not each item moved.
    auto same = [](const std::vector<std::string>& x, const std::vector<std::string>& y) { return !x.empty() && x == y; };
    const std::size_t both = std::min(n, m);
    for (std::size_t p = 1; p < both; ++p)
        for (std::size_t q = p + 1; q < both; ++q)
            if (same(a[p], b[q]) && same(a[q], b[p]) && !same(a[p], a[q])) {
                match.became[p] = static_cast<std::ptrdiff_t>(q);
                match.became[q] = static_cast<std::ptrdiff_t>(p);
                match.swaps.emplace_back(p, q);
            }
    return match;
}

// Pairs each folder of `after` with the folder of `before` that shares the most apps with it,
// then the rest by name, so a renamed folder is still the same folder. Answers, per folder of
// `after`, the folder of `before` it was.
std::vector<std::size_t> match_folders(const std::vector<Folder>& before, const std::vector<Folder>& after) {
    struct Candidate {
        std::size_t older;
        std::size_t newer;
        double score;
    };
    std::vector<Candidate> candidates;
    for (std::size_t newer = 0; newer < after.size(); ++newer)
        for (std::size_t older = 0; older < before.size(); ++older) {
            const Folder& was = before[older];
            const Folder& is = after[newer];
            const auto shared = static_cast<double>(shared_count(was.keys, is.keys));
            // The same name at the same place outweighs one app in common: two folders that
            // traded their single apps are still themselves.
            const bool same_place = was.page == is.page && was.index == is.index;
            const double score = shared + (was.name == is.name ? 1 : 0) + (same_place ? 0.5 : 0);
            // Without a common app, name and place must both agree (1 + 0.5). If folders A and B
            // trade their single apps, A with A scores 1.5 and A with B only 1, so each stays
            // itself.
            if (shared > 0 || score >= 1.5) candidates.push_back({older, newer, score});
        }
    // A stable sort keeps equal scores in the order they were built, by folder of after and then
    // of before, so the result does not depend on chance.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) { return x.score > y.score; });

    std::vector<std::size_t> was(after.size(), no_folder);
    std::vector<bool> taken(before.size(), false);
    // Takes the best pairs first and skips a folder already paired on either side, so no folder is
    // used twice.
    for (const auto& [older, newer, _] : candidates) {
        if (was[newer] != no_folder || taken[older]) continue;
        was[newer] = older;
        taken[older] = true;
    }
    // Catches folders that share no app and sit elsewhere but kept their name; the first free
    // folder of that name is taken.
    for (std::size_t newer = 0; newer < after.size(); ++newer) {
        if (was[newer] != no_folder) continue;
        for (std::size_t older = 0; older < before.size(); ++older)
            if (!taken[older] && before[older].name == after[newer].name) {
                was[newer] = older;
                taken[older] = true;
                break;
            }
    }
    return was;
}

// The indexes of one longest strictly increasing subsequence of `values`.
std::set<std::size_t> longest_increasing(const std::vector<std::size_t>& values) {
    // tails[k] is the index of the smallest value that ends an increasing run of k + 1 values, and
    // previous links an index to the one before it in its run. For 2, 0, 1 the tails end as
    // indexes 1 and 2, so the answer is {1, 2} and index 0 is left out.
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(values.size(), no_folder);
    for (std::size_t index = 0; index < values.size(); ++index) {
        const auto at = std::partition_point(tails.begin(), tails.end(), [&](std::size_t tail) { return values[tail] < values[index]; });
        if (at != tails.begin()) previous[index] = *(at - 1);
        if (at == tails.end()) tails.push_back(index);
        else *at = index;
    }
    std::set<std::size_t> kept;
    // Walks the links back from the end of the longest run; empty input starts at the sentinel and
    // keeps nothing.
    for (std::size_t index = tails.empty() ? no_folder : tails.back(); index != no_folder; index = previous[index]) kept.insert(index);
    return kept;
}

// --- Wording ------------------------------------------------------------------------------

std::string page_name(std::size_t page) { return page == 0 ? "the Dock" : "Page " + std::to_string(page); }
std::string in_quotes(const std::string& name) { return "\"" + name + "\""; }
std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Answers nothing for a size that is not in the table, and the caller then writes no resize line.
std::optional<std::string> widget_size_label(const json& item) {
    static const std::map<std::string, std::string, std::less<>> labels{
        {"small", "2×2"}, {"medium", "4×2"}, {"large", "4×4"}, {"extraLarge", "4×4"}};
    const auto found = labels.find(text(item, "gridSize"));
    return found == labels.end() ? std::nullopt : std::optional{found->second};
}

// --- The summary --------------------------------------------------------------------------

class Summary {
public:
    Summary(const json& base, const json& edited)
        : before_(inventory_of(base)),
          after_(inventory_of(edited)),
          pages_(match_pages(before_, after_)),
          folder_was_(match_folders(before_.folders, after_.folders)),
          folder_became_(before_.folders.size(), no_folder) {
        names_ = before_.app_names;
        // The edited layout's names overwrite the older ones, so a widget is called by what its
        // app is named now.
        for (const auto& [app, name] : after_.app_names) names_[app] = name;
        // Turns folder_was_ around, so that folders can be followed in both directions.
        for (std::size_t newer = 0; newer < folder_was_.size(); ++newer)
            if (folder_was_[newer] != no_folder) folder_became_[folder_was_[newer]] = newer;
    }

    // Lines come in the order pages, folders, items. The result is moved out, so this is meant to
    // be called once per Summary.
    std::vector<std::string> lines() {
        describe_pages();
        describe_folders();
        describe_items();
        return std::move(lines_);
    }

private:
    using Pair = std::pair<std::size_t, std::size_t>;  // an item's index in before_.items, after_.items

    const Entry& older(const Pair& pair) const { return before_.items[pair.first]; }
    const Entry& newer(const Pair& pair) const { return after_.items[pair.second]; }

    bool page_became(std::size_t older_page, std::size_t newer_page) const {
        return pages_.became[older_page] == static_cast<std::ptrdiff_t>(newer_page);
    }

    void describe_pages() {
        for (const auto& [p, q] : pages_.swaps) lines_.push_back(page_name(p) + " and " + page_name(q) + " swapped");
        // The set may also hold -1 for unmatched pages, which equals no page number below. Swapped
        // pages are matched, so they are told neither as removed nor as added.
        std::set<std::ptrdiff_t> matched_after(pages_.became.begin(), pages_.became.end());
        // Starts at 1 because the dock is neither removed nor added.
        for (std::size_t i = 1; i < pages_.became.size(); ++i) {
            if (pages_.became[i] != unmatched) continue;
            const json& list = *before_.lists[i];
            // Looks at the list itself rather than at the inventory's items, because a folder
            // without apps leaves no item there but still makes the page not empty.
            const bool empty = std::none_of(list.begin(), list.end(), [](const json& item) { return is_folder(item) || !item_key(item).empty(); });
            lines_.push_back(page_name(i) + " removed" + (empty ? " (empty)" : ""));
        }
        for (std::size_t j = 1; j < after_.lists.size(); ++j)
            if (!matched_after.contains(static_cast<std::ptrdiff_t>(j))) lines_.push_back(page_name(j) + " added");
    }

    void describe_folders() {
        for (std::size_t newer = 0; newer < after_.folders.size(); ++newer) {
            const Folder& folder = after_.folders[newer];
            // A new folder gets this single line. A known one can get two below, one for its name
            // and one for its page.
            if (folder_was_[newer] == no_folder) {
                lines_.push_back("New folder " + in_quotes(folder.name) + " on " + page_name(folder.page) + " (" +
                                 plural(folder.keys.size(), "app") + ")");
                continue;
            }
            const Folder& was = before_.folders[folder_was_[newer]];
            if (was.name != folder.name) lines_.push_back("Folder " + in_quotes(was.name) + " renamed to " + in_quotes(folder.name));
            // Pages are compared through their pairing: a folder on page 3 that becomes page 2
            // because page 1 was removed has not moved.
            if (!page_became(was.page, folder.page))
                lines_.push_back("Folder " + in_quotes(folder.name) + " moved from " + page_name(was.page) + " to " + page_name(folder.page));
        }
        for (std::size_t older = 0; older < before_.folders.size(); ++older)
            if (folder_became_[older] == no_folder)
                lines_.push_back("Folder " + in_quotes(before_.folders[older].name) + " removed from " + page_name(before_.folders[older].page));
    }

    bool same_container(const Entry& was, const Entry& is) const {
        // For two items in folders the folder alone decides, so apps travelling with their folder
        // count as staying. A removed folder became no_folder, which cannot equal a real folder's
        // index. In a folder before and outside after, or the reverse, is a different container.
        if (was.folder != no_folder || is.folder != no_folder)
            return was.folder != no_folder && is.folder != no_folder && folder_became_[was.folder] == is.folder;
        return page_became(was.page, is.page);
    }

    // Apps gathered into a new folder, or let out of a removed one, on the same page are told by
    // the folder's own line.
    bool told_by_folder_line(const Pair& pair) const {
        const Entry& was = older(pair);
        const Entry& is = newer(pair);
        // An app that also changed page gets its own line, since the folder's line does not say
        // where it came from.
        if (!page_became(was.page, is.page)) return false;
        return (is.folder != no_folder && folder_was_[is.folder] == no_folder && was.folder == no_folder) ||
               (was.folder != no_folder && folder_became_[was.folder] == no_folder && is.folder == no_folder);
    }

    void describe_items() {
        // Per key, in the order keys first appear: the copies before and after.
        std::vector<std::string> order;
        // The views point at keys inside before_ and after_, which must not change while the map
        // is in use.
        std::map<std::string_view, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> by_key;
        for (std::size_t i = 0; i < before_.items.size(); ++i) {
            auto [it, added] = by_key.try_emplace(before_.items[i].key);
            if (added) order.push_back(before_.items[i].key);
            it->second.first.push_back(i);
        }
        for (std::size_t i = 0; i < after_.items.size(); ++i) {
            auto [it, added] = by_key.try_emplace(after_.items[i].key);
            if (added) order.push_back(after_.items[i].key);
            it->second.second.push_back(i);
        }

        std::vector<Pair> stayed;  // kept their container
        std::vector<Pair> moved;
        for (const auto& key : order) {
            // Copies that kept their container are paired first. An app on pages 1 and 2 of which
            // only the copy on page 2 is left is then told as removed from Page 1, not as moved
            // from Page 1 to Page 2.
            auto& [gone, came] = by_key.at(key);
            for (std::size_t g = gone.size(); g-- > 0;) {
                const auto c = std::find_if(came.begin(), came.end(),
                                            [&](std::size_t is) { return same_container(before_.items[gone[g]], after_.items[is]); });
                if (c == came.end()) continue;
                stayed.emplace_back(gone[g], *c);
                gone.erase(gone.begin() + static_cast<std::ptrdiff_t>(g));
                came.erase(c);
            }
            // What is left is paired in reading order as moves. Two copies gone and one come make
            // one move and one removal; surplus copies on the other side are additions.
            const std::size_t pairs = std::min(gone.size(), came.size());
            for (std::size_t p = 0; p < pairs; ++p) moved.emplace_back(gone[p], came[p]);
            for (std::size_t p = pairs; p < gone.size(); ++p)
                lines_.push_back(label(before_.items[gone[p]]) + " removed from " + place_name(before_, before_.items[gone[p]]));
            for (std::size_t p = pairs; p < came.size(); ++p)
                lines_.push_back(label(after_.items[came[p]]) + " added to " + place_name(after_, after_.items[came[p]]));
        }

        for (const Pair& pair : moved) {
            // Skips the move line only; a new name for such an app is still told below.
            if (told_by_folder_line(pair)) continue;
            const Entry& is = newer(pair);
            if (is_widget(*is.item)) lines_.push_back(label(is) + " moved to " + place_name(after_, is));
            else lines_.push_back(name_of(is) + " moved from " + place_name(before_, older(pair)) + " to " + place_name(after_, is));
        }

        // Copied because stayed is moved away further down. Moved items are included, since an app
        // can change its place and its name in one edit.
        std::vector<Pair> kept = stayed;
        kept.insert(kept.end(), moved.begin(), moved.end());
        for (const Pair& pair : kept) describe_fields(*older(pair).item, newer(pair));

        // Only items that kept their container are checked for order; the others already have a
        // line for their new place.
        for (const Pair& pair : reordered(std::move(stayed)))
            lines_.push_back(label(newer(pair)) + " moved within " + place_name(after_, newer(pair)));
    }

    // A widget resized, or an app renamed, on its way from `was` to `is`.
    void describe_fields(const json& was, const Entry& is) {
        const json& item = *is.item;
        // Both items have the same key, so if one is a widget the other is too.
        if (is_widget(item)) {
            if (text(was, "gridSize") == text(item, "gridSize")) return;
            if (const auto size = widget_size_label(item)) lines_.push_back(label(is) + " resized to " + *size);
            return;
        }
        const std::string old_name = text(was, "displayName");
        const std::string new_name = text(item, "displayName");
        // Both names must be present: a name that merely appears or disappears is no renaming.
        if (!old_name.empty() && !new_name.empty() && old_name != new_name) lines_.push_back(old_name + " renamed to " + new_name);
    }

    // Of the items that kept their container, those whose order against the others changed: per
    // container, the items outside the longest run kept in the same order; by their new place.
    std::vector<Pair> reordered(std::vector<Pair> stayed) const {
        auto container = [&](const Pair& pair) {
            const Entry& is = newer(pair);
            // The flag keeps folder 2 and page 2 from falling into one group, as both are plain
            // indexes.
            return is.folder != no_folder ? std::pair{true, is.folder} : std::pair{false, is.page};
        };
        std::map<std::pair<bool, std::size_t>, std::vector<Pair>> groups;
        for (const Pair& pair : stayed) groups[container(pair)].push_back(pair);
        std::vector<Pair> result;
        for (auto& [_, pairs] : groups) {
            // With the pairs in their new order, the old positions show what changed. A, B, C
            // turned into C, A, B gives 2, 0, 1; the longest increasing run is A, B, so C alone is
            // told as moved.
            std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.second < y.second; });
            std::vector<std::size_t> old_positions;
            for (const Pair& pair : pairs) old_positions.push_back(pair.first);
            const auto kept = longest_increasing(old_positions);
            for (std::size_t index = 0; index < pairs.size(); ++index)
                if (!kept.contains(index)) result.push_back(pairs[index]);
        }
        // The groups come out pages first and folders after, so the result is sorted again into
        // the reading order of the new layout.
        std::sort(result.begin(), result.end(), [](const Pair& x, const Pair& y) { return x.second < y.second; });
        return result;
    }

    std::string name_of(const Entry& entry) const {
        const json& item = *entry.item;
        if (!is_widget(item)) {
            const std::string name = text(item, "displayName");
            return name.empty() ? app_key(item) : name;
        }
        // A widget goes by the name of its app, then by that app's identifier, then by its own
        // identifier. A stack without identifiers of its own ends as "Widget".
        const std::string provider = text(item, "containerBundleIdentifier");
        if (const auto named = names_.find(provider); named != names_.end()) return named->second;
        if (!provider.empty()) return provider;
        const std::string widget = text(item, "widgetIdentifier");
        return widget.empty() ? "Widget" : widget;
    }

    std::string label(const Entry& entry) const {
        return is_widget(*entry.item) ? "Widget " + in_quotes(name_of(entry)) : name_of(entry);
    }

    // The entry must come from the inventory passed here, because its folder and page are indexes
    // into that layout.
    static std::string place_name(const Inventory& layout, const Entry& entry) {
        return entry.folder != no_folder ? "folder " + in_quotes(layout.folders[entry.folder].name) : page_name(entry.page);
    }

    // The declaration order matters: members are initialised in this order, and pages_ and
    // folder_was_ are computed from the two inventories above them.
    Inventory before_;
    Inventory after_;
    PageMatch pages_;
    std::vector<std::size_t> folder_was_;     // per folder of after_, the one of before_ it was
    std::vector<std::size_t> folder_became_;  // per folder of before_, the one of after_ it became
    std::map<std::string, std::string> names_;
    std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> describe_layout_changes(const json& before, const json& after) {
    // The Summary points into both layouts and lives only for this expression. The returned lines
    // own their text, so they may outlive the layouts.
    return Summary(before, after).lines();
}

}  // namespace gridlark
