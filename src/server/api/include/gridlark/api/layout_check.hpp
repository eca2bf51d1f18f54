// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/result.hpp>
#include <nlohmann/json.hpp>

namespace gridlark {

// The home screen's limits, as the editor page knows them.
inline constexpr std::size_t dock_max = 4;
inline constexpr std::size_t page_cells = 24;
inline constexpr std::size_t pages_max = 15;
inline constexpr std::size_t folder_page_max = 9;
inline constexpr std::size_t folder_pages_max = 15;

// The cells an entry takes on a page: 4, 8 or 16 for a widget by its "gridSize", else 1.
std::size_t cell_count(const nlohmann::json& item);

// Where a value does not have the form of a layout's `raw`: a non-empty array of lists (the dock,
// then the pages), each holding items (objects) or text. "<JSON pointer>: <what is wrong>".
std::optional<std::string> layout_shape_problem(const nlohmann::json& raw);

// The `raw` array of a layout file's text: the layout JSON the API answers ({dock, pages, raw},
// where dock and pages must be the copies of raw they are) or a bare `raw` array as backups hold.
// Fails with one line naming the place: not JSON, nested too deeply, or not the form above.
boost::system::result<nlohmann::json, std::string> layout_from_text(std::string_view text);

// Everything the home screen cannot take as it is, in the words and the order of the editor's
// repair before an apply: the dock beyond 4 items, pages beyond 24 cells, folder pages beyond 9
// apps, folders beyond 15 pages, empty folders, empty pages after the first, and text the phone
// cannot receive. Empty when the layout may be applied as it is. `raw` must have the form above.
std::vector<std::string> layout_problems(const nlohmann::json& raw);

}  // namespace gridlark
