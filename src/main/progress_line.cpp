// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_line.hpp"

#include <iostream>

#include <unistd.h>

namespace gridlark {

ProgressLine::ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { done(); }

void ProgressLine::show(const std::string& text) {
    if (!shown_) return;
    // Returns to the first column and erases the line; without a newline, the next text replaces
    // this one.
    std::cerr << "\r\033[K" << text << std::flush;
    dirty_ = true;
}

void ProgressLine::done() {
    // Once cleared, further calls write nothing.
    if (dirty_) std::cerr << "\r\033[K" << std::flush;
    dirty_ = false;
}

}  // namespace gridlark
