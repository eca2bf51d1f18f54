#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "plist/value.hpp"

namespace bench {

enum class Operation { read_binary, read_xml, write_xml };
inline constexpr std::array operations{Operation::read_binary, Operation::read_xml, Operation::write_xml};

// The words plistlib_bench.py understands.
constexpr const char* operation_name(Operation operation) {
    switch (operation) {
        case Operation::read_binary: return "read_binary";
        case Operation::read_xml: return "read_xml";
        case Operation::write_xml: return "write_xml";
    }
    return "";
}

// The icon state as a value, and in both forms, in memory and on disk.
struct Fixture {
    plist::Value state;
    std::size_t nodes = 0;  // as bench::Composition counts them
    std::string binary;
    std::string xml;
    std::filesystem::path binary_path;
    std::filesystem::path xml_path;
};

// One codec under measurement. `check` runs once before any timing and proves that the codec
// reads and writes this fixture in full; a contender that fails it is not timed at all.
class Contender {
public:
    virtual ~Contender() = default;
    virtual const char* name() const = 0;
    // An error message, or nothing when the codec handles the fixture.
    virtual std::optional<std::string> check() = 0;
    // Seconds per run of `operation` in one round, measured for about `budget` seconds; nothing
    // when a run failed.
    virtual std::optional<double> seconds_per_run(Operation operation, double budget) = 0;
};

std::unique_ptr<Contender> make_gridlark(const Fixture& fixture);
// Debian's libplist; its XML writer works from the tree its binary reader built.
std::unique_ptr<Contender> make_libplist(const Fixture& fixture);
// CPython's plistlib in a long-lived /usr/bin/python3 child that times what it is told to.
std::unique_ptr<Contender> make_plistlib(const Fixture& fixture);

}  // namespace bench
