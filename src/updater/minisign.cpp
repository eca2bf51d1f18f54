/*
 * Parses minisign public keys and signatures and checks a file against them with libsodium. Both
 * parsers split their text with lines_of and decode lines with decode_base64, accepting only the
 * expected line count, prefixes and decoded sizes. verify_file then compares key ids, rebuilds the
 * signed message from the file and checks two signatures with one key: the first over that
 * message, the second over the first signature and the trusted comment.
 */
#include "gridlark/updater/minisign.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <sodium.h>

namespace gridlark::updater::minisign {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

bool sodium_ready() {
    // sodium_init answers 1 when the library is already initialised, so 0 and 1 both count as
    // ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (!sodium_ready()) return std::nullopt;
    // Four characters give three bytes, and the extra 3 cover an incomplete last group. A
    // 56-character key line gets room for 45 bytes and fills 42.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given `end`, libsodium stops at the first foreign character without failing. The position
    // must therefore be compared too, or text after valid base64 would be ignored.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The lines are views into `text`, which must outlive them. A final newline adds no empty line,
// but a further blank line does, and then the parsers' line counts no longer match.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

UpdateError invalid_signature(std::string_view why) { return fail("Invalid update signature: " + std::string(why)); }

// Feeds the file to `consume` in chunks; false when it cannot be read.
template <class Consume>
bool read_file(const std::filesystem::path& file, Consume consume) {
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(file.c_str(), "rbe"), &std::fclose);
    if (!stream) return false;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const auto n = std::fread(buffer.data(), 1, buffer.size(), stream.get());
        if (n > 0) consume(buffer.data(), n);
        // A short read means the end of the file or an error, and ferror tells which. A file of
        // exactly 65536 bytes needs a second read, which returns 0.
        if (n < buffer.size()) return std::ferror(stream.get()) == 0;
    }
}

// Builds the bytes the signature covers. The legacy form holds the whole file in memory, while the
// prehashed form keeps a 64-byte hash whatever the file's size.
Result<std::vector<unsigned char>> signed_message(const std::filesystem::path& file, Algorithm algorithm) {
    std::vector<unsigned char> message;
    bool read = false;
    if (algorithm == Algorithm::legacy) {
        read = read_file(
            file, [&](const unsigned char* data, std::size_t n) { message.insert(message.end(), data, data + n); });
    } else {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        read = read_file(file,
                         [&](const unsigned char* data, std::size_t n) { crypto_generichash_update(&state, data, n); });
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&state, message.data(), message.size());
    }
    // Tested before the message is used, because a failed read can leave only part of the file in
    // it or in the hash.
    if (!read) return fail("Cannot read the downloaded update");
    return message;
}

}  // namespace

Result<PublicKey> parse_public_key_setting(std::string_view base64_key_file) {
    const auto invalid = [](std::string_view why) { return fail("Invalid updater public key: " + std::string(why)); };

    auto file = decode_base64(base64_key_file);
    if (!file) return invalid("not base64");
    // `text` and `lines` point into `file`, so it has to stay alive until the key line is decoded.
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return invalid("not a minisign public key file");

    auto key_line = decode_base64(lines[1]);
    // The layout is a 2-byte tag, 8-byte key id and 32-byte key, 42 bytes in all, which gives the
    // offsets 2 and 10 below.
    if (!key_line || key_line->size() != 2 + 8 + 32) return invalid("the key line is malformed");
    if ((*key_line)[0] != 'E' || (*key_line)[1] != 'd') return invalid("not an Ed25519 key");

    PublicKey key;
    std::copy_n(key_line->begin() + 2, 8, key.key_id.begin());
    std::copy_n(key_line->begin() + 10, 32, key.key.begin());
    return key;
}

Result<Signature> parse_signature(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
        return invalid_signature("not a minisign signature");
    }

    auto signature_line = decode_base64(lines[1]);
    if (!signature_line || signature_line->size() != 2 + 8 + 64) {
        return invalid_signature("the signature line is malformed");
    }
    const std::string_view tag(reinterpret_cast<const char*>(signature_line->data()), 2);

    Signature signature;
    // The tags differ only in the case of the second letter, so the comparison must stay
    // case-sensitive.
    if (tag == "Ed") {
        signature.algorithm = Algorithm::legacy;
    } else if (tag == "ED") {
        signature.algorithm = Algorithm::prehashed;
    } else {
        return invalid_signature("unknown signature algorithm");
    }
    std::copy_n(signature_line->begin() + 2, 8, signature.key_id.begin());
    std::copy_n(signature_line->begin() + 10, 64, signature.signature.begin());

    // Stored without prefix and line ending, because verify_file feeds exactly these bytes to the
    // global signature check.
    signature.trusted_comment = lines[2].substr(trusted_prefix.size());

    auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64) return invalid_signature("the global signature is malformed");
    std::copy(global->begin(), global->end(), signature.global_signature.begin());
    return signature;
}

Result<void> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key) {
    if (!sodium_ready()) return fail("Cannot initialise libsodium");
    // Compared before the file is read, so that a different key gets its own message. The ids
    // prove nothing by themselves; the two signature checks below decide.
    if (signature.key_id != key.key_id) {
        return fail("The update is signed with another key (" + key_id_text(signature.key_id) + ", expected " +
                    key_id_text(key.key_id) + ")");
    }

    auto message = signed_message(file, signature.algorithm);
    if (!message) return message.error();
    const auto* signed_bytes = message->data();
    if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes, message->size(), key.key.data()) != 0) {
        return fail("The update signature does not match the downloaded file");
    }

    // The message is the 64 signature bytes followed by the comment, 84 bytes for a comment of 20.
    // This ties the comment to this one signature, so it cannot be moved to another.
    std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                    key.key.data()) != 0) {
        return fail("The trusted comment of the update signature is not authentic");
    }
    return {};
}

std::string key_id_text(const KeyId& key_id) {
    std::uint64_t value = 0;
    // Starts from the last byte, which is the most significant. An id of 34 12 followed by six
    // zero bytes becomes 0x1234 and prints as "1234".
    for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) value = value << 8 | *byte;
    // Eight bytes need at most 16 hex digits, plus the terminating null.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(value));
    return digits;
}

}  // namespace gridlark::updater::minisign
