#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "gridlark/updater/update_error.hpp"

// Ed25519 signatures in minisign's format, checked with libsodium.
namespace gridlark::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class Algorithm {
    legacy,     // "Ed": the signature covers the file itself
    prehashed,  // "ED": the signature covers the BLAKE2b-512 hash of the file
};

struct Signature {
    Algorithm algorithm = Algorithm::prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};  // covers `signature` followed by `trusted_comment`
};

// The key as the application's settings carry it: base64 of a whole public-key file
// ("untrusted comment: ..." and the base64 key line).
Result<PublicKey> parse_public_key_setting(std::string_view base64_key_file);

// A .minisig file: untrusted comment, signature line, trusted comment, global signature line.
Result<Signature> parse_signature(std::string_view text);

// Succeeds only when the key ids match, the signature covers the file and the global signature
// covers the trusted comment.
Result<void> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key);

// The key id as minisign prints it: the little-endian number in upper-case hex, without
// leading zeros.
std::string key_id_text(const KeyId& key_id);

}  // namespace gridlark::updater::minisign
