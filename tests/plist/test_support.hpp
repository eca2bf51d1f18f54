#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plist/plist.hpp"

namespace plist {

// Lets GoogleTest show values in failure messages.
inline void PrintTo(const Value& value, std::ostream* out) { *out << "\n" << write_xml(value); }

}  // namespace plist

namespace plist::test {

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::vector<std::uint8_t> read_fixture(const std::string& name) {
    std::ifstream file(std::string(PLIST_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline Date date_at(std::int64_t unix_seconds, std::int64_t nanoseconds = 0) {
    using namespace std::chrono;
    return Date{sys_time<std::chrono::nanoseconds>{seconds{unix_seconds} + std::chrono::nanoseconds{nanoseconds}}};
}

inline const char* kind_name(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Malformed: return "Malformed";
    case ErrorKind::TooDeep: return "TooDeep";
    case ErrorKind::OutOfRange: return "OutOfRange";
    case ErrorKind::Cycle: return "Cycle";
    case ErrorKind::Unsupported: return "Unsupported";
    }
    return "?";
}

// A plist document around `value`, with Apple's header.
inline std::string xml_document(std::string_view value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           std::string(value) + "\n</plist>\n";
}

}  // namespace plist::test
