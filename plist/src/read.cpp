/*
 * Picks the reader by the first six bytes; shorter or empty input goes to read_xml.
 */
#include <cstring>

#include "plist/plist.hpp"

namespace plist {

Result<Value> read(std::span<const std::uint8_t> bytes) {
    constexpr char magic[] = "bplist";
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), magic, 6) == 0) return read_binary(bytes);
    return read_xml(bytes);
}

}  // namespace plist
