#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace gridlark {

inline constexpr std::size_t api_token_bytes = 32;

// The bytes as lowercase hexadecimal, two digits each ("0a", never "a").
std::string hex_token(const std::array<unsigned char, api_token_bytes>& bytes);

// A fresh API token from the system's cryptographic generator: 64 lowercase hex digits.
// Empty only when the generator cannot be seeded.
std::optional<std::string> make_api_token();

}  // namespace gridlark
