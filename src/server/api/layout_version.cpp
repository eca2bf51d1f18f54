/*
 * Derives a fixed-length fingerprint of a layout, the lowercase hex SHA-256 of its compact JSON,
 * and checks whether a text has that shape.
 */
#include "gridlark/api/layout_version.hpp"

#include <algorithm>
#include <array>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace gridlark {

namespace {

constexpr std::size_t version_digits = 2 * SHA256_DIGEST_LENGTH;

}  // namespace

std::string layout_version(const nlohmann::json& raw) {
    // Object members are kept sorted by key, so their order in the source does not matter; invalid
    // UTF-8 becomes U+FFFD instead of throwing.
    const std::string text = raw.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    unsigned int length = 0;
    // Fails only when OpenSSL cannot allocate; no base can equal the empty answer.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};

    static constexpr char digits[] = "0123456789abcdef";
    std::string version;
    version.reserve(version_digits);
    for (const unsigned char byte : digest) {
        // High nibble first: 0xA7 gives "a7".
        version.push_back(digits[byte >> 4]);
        version.push_back(digits[byte & 0x0F]);
    }
    return version;
}

// Checks the shape only: 64 characters, no uppercase.
bool is_layout_version(std::string_view text) {
    return text.size() == version_digits &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace gridlark
