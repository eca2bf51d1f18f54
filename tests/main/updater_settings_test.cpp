/*
 * Checks what compiled_updater_settings returns: the endpoint, the version and the public key. The
 * key is unpacked through two layers of base64, first the whole key file and then its second line,
 * and the id inside the binary record must agree with the one in the comment line.
 */
#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "shell_app_handle.hpp"

namespace gridlark {
namespace {

// EVP_DecodeBlock counts padding as decoded zero bytes, so these are cut off afterwards: "QQ=="
// decodes to 3 bytes, less 2 for the padding, leaving "A". Malformed text gives an empty string.
// The text must hold at least one group of four characters, as the last two are inspected.
std::string base64_decode(const std::string& text) {
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return {};
    const auto padding = static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '='));
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

TEST(UpdaterSettings, NameTheManifestOverHttps) {
    const auto settings = compiled_updater_settings();
    ASSERT_EQ(settings.endpoints.size(), 1u);
    EXPECT_TRUE(settings.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(settings.endpoints[0].ends_with("/updates/update.json"));
    EXPECT_EQ(settings.current_version, "0.7.0");
}

// The key is a minisign public-key file: a comment line naming the key id, then base64 of
// "Ed", the 8-byte key id (little-endian, printed in hex above) and the 32-byte Ed25519 key.
TEST(UpdaterSettings, PublicKeyIsAMinisignEd25519Key) {
    const std::string key = compiled_updater_settings().public_key;
    ASSERT_EQ(key.size(), 152u);
    const std::string file = base64_decode(key);
    const auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string comment = file.substr(0, newline);
    ASSERT_TRUE(comment.starts_with("untrusted comment: minisign public key ")) << comment;
    ASSERT_TRUE(file.ends_with("\n"));

    // The length leaves out the comment, the newline after it and the final newline.
    const std::string key_line = file.substr(newline + 1, file.size() - newline - 2);
    const std::string record = base64_decode(key_line);
    ASSERT_EQ(record.size(), 42u);
    EXPECT_EQ(record.substr(0, 2), "Ed");

    std::string key_id_hex;
    for (int i = 9; i >= 2; --i) {
        static constexpr char digits[] = "0123456789ABCDEF";
        // Unsigned, because a negative char would shift to a negative index into digits.
        const auto byte = static_cast<unsigned char>(record[static_cast<std::size_t>(i)]);
        key_id_hex += digits[byte >> 4];
        key_id_hex += digits[byte & 0x0f];
    }
    EXPECT_TRUE(comment.ends_with(key_id_hex)) << comment << " vs " << key_id_hex;
}

}  // namespace
}  // namespace gridlark
