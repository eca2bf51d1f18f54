// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout_problems_report.hpp"

#include <iostream>

#include "command_failure.hpp"
#include "exit_status.hpp"
#include "gridlark/api/layout_check.hpp"
#include "terminal_text.hpp"

namespace gridlark {

// Each problem passes through terminal_text before it is printed. A layout without problems prints
// nothing, so a caller wanting a success line adds its own.
bool report_problems(const nlohmann::json& raw, std::ostream& out) {
    const auto problems = layout_problems(raw);
    for (const auto& problem : problems) out << terminal_text(problem) << "\n";
    return problems.empty();
}

// The problems are printed first because the closing line refers to them as "above".
int refuse_problems_before_sending(const nlohmann::json& raw, const std::string& what) {
    if (report_problems(raw, std::cerr)) return exit_ok;
    return fail(exit_invalid_layout, what + " breaks the home screen's limits (above): nothing was sent; fix it and try again");
}

}  // namespace gridlark
