#pragma once

#include <string>
#include <vector>

namespace gridlark::test {

struct ToolRun {
    int exit_code = -1;  // -1: could not start, or ended by a signal
    std::string out;
    std::string err;
};

// Runs a program found on PATH with `argv` (no shell) and waits for it.
ToolRun run_tool(const std::vector<std::string>& argv);

}  // namespace gridlark::test
