// SPDX-License-Identifier: GPL-3.0-or-later
#include "gridlark/api/layout_check.hpp"

#include <cstddef>
#include <deque>
#include <map>

#include "gridlark/api/layout_operations.hpp"
#include "gridlark/api/unsendable_layout.hpp"
#include "json_body.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

std::string type_name(const json& value) {
    if (value.is_number()) return "a number";
    if (value.is_boolean()) return "true or false";
    if (value.is_null()) return "null";
    if (value.is_object()) return "an object";
    if (value.is_array()) return "a list";
    return "a text";
}

std::size_t page_cell_count(const json& page) {
    std::size_t cells = 0;
    for (const auto& item : page) cells += cell_count(item);
    return cells;
}

bool is_folder(const json& item) {
    if (!item.is_object()) return false;
    const auto type = item.find("listType");
    return type != item.end() && type->is_string() && type->get_ref<const std::string&>() == "folder";
}

std::string display_name(const json& item) {
    const auto name = item.find("displayName");
    return name != item.end() && name->is_string() ? name->get<std::string>() : std::string{};
}

// A folder's pages; a folder without a list of them has none, and a page that is no list is empty.
const json& folder_pages(const json& folder) {
    static const json none = json::array();
    const auto pages = folder.find("iconLists");
    return pages != folder.end() && pages->is_array() ? *pages : none;
}

std::size_t folder_app_count(const json& folder) {
    std::size_t apps = 0;
    for (const auto& page : folder_pages(folder))
        if (page.is_array()) apps += page.size();
    return apps;
}

// Where the dock's surplus goes: each item to the first page from page 1 on with room for it, or
// to a new page appended for it. Pages only fill up, so the first page that may still have room
// for an item of a given size only moves forward; with four sizes the placing is linear.
class PagesWithRoom {
public:
    explicit PagesWithRoom(json& raw) : raw_(raw) {
        cells_.reserve(raw.size());
        for (const auto& page : raw) cells_.push_back(page_cell_count(page));
    }

    void place(json item) {
        const std::size_t cells = cell_count(item);
        std::size_t& p = first_candidate_[cells];
        if (p == 0) p = 1;
        while (p < raw_.size() && cells_[p] + cells > page_cells) ++p;
        if (p == raw_.size()) {
            raw_.push_back(json::array());
            cells_.push_back(0);
        }
        raw_[p].push_back(std::move(item));
        cells_[p] += cells;
    }

private:
    json& raw_;
    std::vector<std::size_t> cells_;
    std::map<std::size_t, std::size_t> first_candidate_;  // by item size
};

void move_dock_surplus_to_pages(json& raw, std::vector<std::string>& problems) {
    json& dock = raw[0];
    const std::size_t dock_size = dock.size();
    if (dock_size <= dock_max) return;
    json surplus(dock.begin() + dock_max, dock.end());
    dock.erase(dock.begin() + dock_max, dock.end());
    PagesWithRoom pages(raw);
    for (auto& item : surplus) pages.place(std::move(item));
    problems.push_back("Dock had " + std::to_string(dock_size) + " items — moved " + std::to_string(surplus.size()) +
                       " to pages");
}

void report_overfull_pages(const json& raw, std::vector<std::string>& problems) {
    for (std::size_t p = 1; p < raw.size(); ++p) {
        const std::size_t cells = page_cell_count(raw[p]);
        if (cells > page_cells)
            problems.push_back("Page " + std::to_string(p) + " had " + std::to_string(cells) + " cells (max " +
                               std::to_string(page_cells) + ") — overflowing items moved");
    }
}

// Pushes the surplus of every page beyond its cells onto the front of the next page: a page keeps
// the longest run from its start that fits, and the rest, in order, goes on ahead of the next
// page's own items. The surplus travels in one queue, so every item moves a bounded number of
// times however many pages it crosses.
void cascade_overflow(json& raw) {
    std::deque<json> carried;
    for (std::size_t p = 1; p < raw.size() || !carried.empty(); ++p) {
        if (p == raw.size()) raw.push_back(json::array());
        json& page = raw[p];
        if (carried.empty() && page_cell_count(page) <= page_cells) continue;
        for (auto& item : page) carried.push_back(std::move(item));
        json kept = json::array();
        std::size_t cells = 0;
        while (!carried.empty() && cells + cell_count(carried.front()) <= page_cells) {
            cells += cell_count(carried.front());
            kept.push_back(std::move(carried.front()));
            carried.pop_front();
        }
        page = std::move(kept);
    }
}

// Removes the elements of the array `list` that `unwanted` names, in one pass.
template <class Predicate>
void erase_where(json& list, Predicate unwanted) {
    json kept = json::array();
    for (auto& element : list)
        if (!unwanted(element)) kept.push_back(std::move(element));
    list = std::move(kept);
}

void report_folder_pages(const json& folder, const std::string& where, std::vector<std::string>& problems) {
    const json& pages = folder_pages(folder);
    if (pages.size() > folder_pages_max)
        problems.push_back(where + " had " + std::to_string(pages.size()) + " pages (max " +
                           std::to_string(folder_pages_max) + ")");
    for (std::size_t k = 0; k < pages.size(); ++k) {
        if (pages[k].is_array() && pages[k].size() > folder_page_max)
            problems.push_back(where + " had " + std::to_string(pages[k].size()) + " apps on its page " +
                               std::to_string(k + 1) + " (max " + std::to_string(folder_page_max) +
                               ") — overflowing apps moved");
    }
}

// Empty folders leave their page; every other folder is held to its page limits.
void check_page_folders(json& raw, std::vector<std::string>& problems) {
    for (std::size_t p = 1; p < raw.size(); ++p) {
        json& page = raw[p];
        bool emptied = false;
        for (std::size_t i = page.size(); i-- > 0;) {
            const json& item = page[i];
            if (!is_folder(item)) continue;
            const std::string name = display_name(item);
            if (folder_app_count(item) > 0) {
                report_folder_pages(item, "Folder \"" + name + "\" on Page " + std::to_string(p), problems);
                continue;
            }
            emptied = true;
            problems.push_back("Removed empty folder \"" + name + "\" from Page " + std::to_string(p));
        }
        if (emptied) erase_where(page, [](const json& item) { return is_folder(item) && folder_app_count(item) == 0; });
    }
}

void remove_empty_pages_after_first(json& raw, std::vector<std::string>& problems) {
    json kept = json::array();
    for (std::size_t p = raw.size() - 1; p >= 2; --p)
        if (raw[p].empty()) problems.push_back("Removed empty Page " + std::to_string(p));
    for (std::size_t p = 0; p < raw.size(); ++p)
        if (p < 2 || !raw[p].empty()) kept.push_back(std::move(raw[p]));
    raw = std::move(kept);
}

}  // namespace

std::size_t cell_count(const json& item) {
    if (!item.is_object()) return 1;
    const auto size = item.find("gridSize");
    if (size == item.end() || !size->is_string()) return 1;
    const auto& name = size->get_ref<const std::string&>();
    if (name == "small") return 4;
    if (name == "medium") return 8;
    if (name == "large" || name == "extraLarge") return 16;
    return 1;
}

namespace {

// The library's message without its "[json.exception.<kind>.<number>] " tag.
std::string without_tag(const nlohmann::json::exception& error) {
    const std::string what = error.what();
    return what.substr(what.find(' ') + 1);
}

// `pointer` is where `raw` sits in its file: empty when it is the whole file.
std::optional<std::string> shape_problem(const json& raw, const std::string& pointer) {
    const std::string here = pointer.empty() ? "/" : pointer;
    if (!raw.is_array()) return here + ": expected a list of the dock and the pages, found " + type_name(raw);
    if (raw.empty()) return here + ": expected a list of the dock and the pages, found an empty list";
    for (std::size_t list = 0; list < raw.size(); ++list) {
        const std::string at = pointer + "/" + std::to_string(list);
        if (!raw[list].is_array())
            return at + ": expected a list of " + (list == 0 ? "dock" : "page") + " items, found " + type_name(raw[list]);
        for (std::size_t i = 0; i < raw[list].size(); ++i) {
            const json& item = raw[list][i];
            if (!item.is_object() && !item.is_string())
                return at + "/" + std::to_string(i) + ": expected an app, folder or widget (an object) or a text, found " +
                       type_name(item);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> layout_shape_problem(const json& raw) { return shape_problem(raw, ""); }

boost::system::result<json, std::string> layout_from_text(std::string_view text) {
    using Result = boost::system::result<json, std::string>;
    const auto fail = [](std::string why) { return Result{boost::system::in_place_error, std::move(why)}; };
    json value;
    try {
        value = json::parse(text);
    } catch (const json::parse_error& error) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without its tag
        return fail("not JSON: " + without_tag(error));
    } catch (const json::exception& error) {
        // A number beyond what a double holds: "number overflow parsing '1e400'"
        return fail("holds a number too large for any layout (" + without_tag(error) + "): fix or remove it");
    }
    if (nested_deeper_than(value, max_json_depth))
        return fail("nested deeper than " + std::to_string(max_json_depth) + " levels");
    // A parsed number beyond 64 bits is already a double; only the text still shows it.
    if (const auto wide = integers_beyond_64_bits(text, ""); !wide.empty())
        return fail("Number at " + *wide.begin() + " cannot be sent to the phone exactly");
    if (!value.is_object()) {
        if (auto problem = shape_problem(value, "")) return fail(*problem);
        return Result{boost::system::in_place_value, std::move(value)};
    }
    if (!value.contains("raw"))
        return fail("/: expected the layout (an object with \"raw\") or its list of the dock and the pages, found an "
                    "object without \"raw\"");
    json raw = std::move(value["raw"]);
    if (auto problem = shape_problem(raw, "/raw")) return fail(*problem);
    const json copies = layout_response_body(raw);
    for (const char* member : {"dock", "pages"})
        if (value.contains(member) && value[member] != copies[member])
            return fail(std::string("/") + member + ": differs from /raw, which holds the layout: edit /raw, or remove /dock and /pages");
    return Result{boost::system::in_place_value, std::move(raw)};
}

// Runs the editor's repair on a copy and reports what it had to do; what it would have done is
// never kept.
std::vector<std::string> layout_problems(const json& raw) {
    std::vector<std::string> problems;
    json copy = raw;
    move_dock_surplus_to_pages(copy, problems);
    report_overfull_pages(copy, problems);
    if (!problems.empty()) cascade_overflow(copy);
    check_page_folders(copy, problems);
    remove_empty_pages_after_first(copy, problems);
    if (const auto reason = unsendable_layout_reason(raw)) problems.push_back(std::string(*reason));
    return problems;
}

}  // namespace gridlark
