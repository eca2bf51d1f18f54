/*
 * Gives the plist tests their shared helpers: fixture loading, exact dates, readable error kinds
 * and a complete XML document around a single value. Failure messages show a Value as the XML that
 * write_xml makes of it, so a fault in that writer also affects what a failing test prints.
 */
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes_of.hpp"
#include "plist/plist.hpp"

namespace plist {

// Lets GoogleTest show values in failure messages.
inline void PrintTo(const Value& value, std::ostream* out) { *out << "\n" << write_xml(value); }

}  // namespace plist

namespace plist::test {

using gridlark::test::bytes_of;

// PLIST_FIXTURE_DIR has to be defined by the build. A file that cannot be opened yields an empty
// vector, not an error.
inline std::vector<std::uint8_t> read_fixture(const std::string& name) {
    std::ifstream file(std::string(PLIST_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The date nearest to the exact decimal time, as a reader of the text form makes it.
inline Date date_at(std::int64_t unix_seconds, std::int64_t nanoseconds = 0) {
    std::int64_t whole = unix_seconds - 978'307'200;
    const bool negative = whole < 0;
    // The fraction counts forward from `whole`, but the text needs a sign and a magnitude. For
    // 978307199 and 750'000'000, whole is -1 and the time is -0.25: whole becomes 0, the
    // nanoseconds 250'000'000 and the text "-0.250000000". Nanoseconds must lie between 0 and
    // 999'999'999.
    if (negative && nanoseconds != 0) {
        whole += 1;
        nanoseconds = 1'000'000'000 - nanoseconds;
    }
    char text[48];
    // The sign is printed on its own because a whole part of 0 cannot carry it.
    std::snprintf(text, sizeof text, "%s%lld.%09lld", negative ? "-" : "", static_cast<long long>(negative ? -whole : whole),
                  static_cast<long long>(nanoseconds));
    double seconds = 0;
    // Parsing the full decimal rounds once, to the nearest double. Adding a separately rounded
    // fraction could end on a neighbouring double and break the exact comparisons in the tests.
    std::from_chars(text, text + std::char_traits<char>::length(text), seconds);
    return Date{seconds};
}

inline const char* kind_name(ErrorKind kind) {
    // Without a default case, a compiler that checks enum switches can warn when a new ErrorKind
    // has no name here.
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
