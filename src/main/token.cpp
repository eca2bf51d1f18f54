/*
 * Draws random bytes and spells them as hex text for the API token.
 */
#include "token.hpp"

#include <openssl/rand.h>

namespace gridlark {

std::string hex_token(const std::array<unsigned char, api_token_bytes>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High half first: 0x3f gives '3', then 'f'.
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::optional<std::string> make_api_token() {
    std::array<unsigned char, api_token_bytes> bytes{};
    // Only 1 means success; otherwise the zero-filled array could become a predictable token.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return std::nullopt;
    }
    return hex_token(bytes);
}

}  // namespace gridlark
