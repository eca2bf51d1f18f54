#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plist::detail {

// Appends the UTF-8 form of `units` big-endian UTF-16 code units read from `bytes`.
// False on an unpaired surrogate.
bool append_utf16be_as_utf8(std::string& out, const std::uint8_t* bytes, std::size_t units);

// Appends `text` as big-endian UTF-16; invalid UTF-8 sequences become U+FFFD.
// Returns the number of code units written.
std::size_t append_utf8_as_utf16be(std::string& out, std::string_view text);

bool is_ascii(const std::uint8_t* bytes, std::size_t size);

}  // namespace plist::detail
