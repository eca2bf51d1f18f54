// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include <boost/system/result.hpp>
#include <nlohmann/json.hpp>

namespace gridlark {

// A layout made to fit one phone, and what that took.
struct FittedLayout {
    nlohmann::json raw;
    // By name, in the layout's order: its apps the phone does not hold, and widgets of those apps.
    std::vector<std::string> left_out;
    // By name, in the phone's order: the phone's own apps and widgets the layout did not place,
    // now after the layout's last page.
    std::vector<std::string> added;
    // Whether some of them went into the folder "Other apps", the pages being full.
    bool added_to_folder = false;
};

// Fits `layout` (a `raw` array, perhaps read from another phone) to the phone that holds
// `phone` (its own `raw`): the layout's apps the phone holds (matched by bundle identifier) go
// where the layout puts them, in the phone's own entries; the rest of the layout is left out;
// the phone's apps and widgets the layout does not place are kept after its last page, or in
// one folder "Other apps" once the page limit is reached. Folders keep their names and order,
// emptied folders go, the dock keeps its limit. An app is placed once, however often the layout
// names it. Fails, with the reason, when no app of the layout is on the phone or the result
// would not pass the checks of an apply.
boost::system::result<FittedLayout, std::string> fit_layout(const nlohmann::json& layout, const nlohmann::json& phone);

}  // namespace gridlark
