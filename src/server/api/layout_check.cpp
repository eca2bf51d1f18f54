// SPDX-License-Identifier: GPL-3.0-or-later
#include "gridlark/api/layout_check.hpp"

#include <cstddef>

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

// The first page from page 1 on with room for `item`, or a new one appended for it.
json& page_with_room_for(json& raw, const json& item) {
    for (std::size_t p = 1; p < raw.size(); ++p)
        if (page_cell_count(raw[p]) + cell_count(item) <= page_cells) return raw[p];
    raw.push_back(json::array());
    return raw.back();
}

void move_dock_surplus_to_pages(json& raw, std::vector<std::string>& problems) {
    json& dock = raw[0];
    const std::size_t dock_size = dock.size();
    if (dock_size <= dock_max) return;
    json surplus(dock.begin() + dock_max, dock.end());
    dock.erase(dock.begin() + dock_max, dock.end());
    for (auto& item : surplus) page_with_room_for(raw, item).push_back(std::move(item));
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

// Pushes the surplus of every page beyond its cells onto the front of the next page.
void cascade_overflow(json& raw) {
    for (std::size_t p = 1; p < raw.size(); ++p) {
        while (page_cell_count(raw[p]) > page_cells && !raw[p].empty()) {
            if (p == raw.size() - 1) raw.push_back(json::array());
            json item = std::move(raw[p].back());
            raw[p].erase(raw[p].end() - 1);
            raw[p + 1].insert(raw[p + 1].begin(), std::move(item));
        }
    }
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
        for (std::size_t i = page.size(); i-- > 0;) {
            const json& item = page[i];
            if (!is_folder(item)) continue;
            const std::string name = display_name(item);
            if (folder_app_count(item) > 0) {
                report_folder_pages(item, "Folder \"" + name + "\" on Page " + std::to_string(p), problems);
                continue;
            }
            page.erase(page.begin() + static_cast<std::ptrdiff_t>(i));
            problems.push_back("Removed empty folder \"" + name + "\" from Page " + std::to_string(p));
        }
    }
}

void remove_empty_pages_after_first(json& raw, std::vector<std::string>& problems) {
    for (std::size_t p = raw.size() - 1; p >= 2; --p) {
        if (!raw[p].empty()) continue;
        raw.erase(raw.begin() + static_cast<std::ptrdiff_t>(p));
        problems.push_back("Removed empty Page " + std::to_string(p));
    }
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
        const std::string what = error.what();
        return fail("not JSON: " + what.substr(what.find(' ') + 1));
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
