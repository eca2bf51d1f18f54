#pragma once

#include <cstdint>
#include <string_view>

// Layout of "bplist00" documents shared by the reader and the writer.
namespace plist::detail::bplist {

inline constexpr std::string_view magic = "bplist00";
inline constexpr std::size_t header_size = 8;
inline constexpr std::size_t trailer_size = 32;

// Seconds between the Unix epoch and 2001-01-01T00:00:00Z, the epoch of binary dates.
inline constexpr std::int64_t date_epoch_offset = 978'307'200;

// High nibble of an object's marker byte.
enum Marker : std::uint8_t {
    singleton = 0x0,  // low nibble: 0 null, 8 false, 9 true, 15 fill
    integer = 0x1,
    real = 0x2,
    date = 0x3,
    data = 0x4,
    ascii_string = 0x5,
    utf16_string = 0x6,
    uid = 0x8,
    array = 0xA,
    ordered_set = 0xB,
    set = 0xC,
    dictionary = 0xD,
};

inline constexpr std::uint8_t false_marker = 0x08;
inline constexpr std::uint8_t true_marker = 0x09;
inline constexpr std::uint8_t date_marker = 0x33;
// A low nibble of 15 means the count follows as an integer object.
inline constexpr std::uint8_t count_follows = 0x0F;

}  // namespace plist::detail::bplist
