// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

// A layout's problems (the home screen's limits it breaks) as the commands print them.
namespace gridlark {

// The problems of `raw`, one a line on `out`; true when there are none.
bool report_problems(const nlohmann::json& raw, std::ostream& out);

// Before a layout is sent: exit_ok when it has no problems, else exit_invalid_layout after its
// problems and a line that nothing of `what` (its file or backup) was sent, on standard error.
int refuse_problems_before_sending(const nlohmann::json& raw, const std::string& what);

}  // namespace gridlark
