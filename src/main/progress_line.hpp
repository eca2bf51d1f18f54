// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace gridlark {

// A progress line on standard error that rewrites itself, shown only when standard error is a
// terminal; cleared by done() or at the end of its scope.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const std::string& text);
    void done();

private:
    bool shown_;
    bool dirty_ = false;
};

}  // namespace gridlark
