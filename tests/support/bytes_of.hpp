#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace gridlark::test {

// Text as the bytes a reader takes; valid while the text is.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace gridlark::test
