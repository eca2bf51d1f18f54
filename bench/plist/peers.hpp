#pragma once

#include <map>
#include <optional>
#include <string>

namespace bench {

struct Timings {
    double read_binary = 0;  // seconds per run, median
    double read_xml = 0;
    double write_xml = 0;
};

// Debian's libplist on the same bytes; its XML writer works from the tree its binary reader built.
Timings time_libplist(const std::string& binary, const std::string& xml);

// CPython's plistlib through plistlib_bench.py on the files; empty when python3 cannot be run.
std::optional<Timings> time_plistlib(const std::string& binary_path, const std::string& xml_path);

}  // namespace bench
