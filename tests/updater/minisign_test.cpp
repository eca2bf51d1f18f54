/*
 * Checks the parsing and verification of minisign signatures against files signed by MinisignKey.
 * The fixture writes one file and makes two keys in a temporary folder; a test signs the file, may
 * then alter the file, the text or the parsed signature, and compares the error message. Those
 * messages tell apart the separate checks: the format, the key id, the signature over the file and
 * the one over the trusted comment.
 */
#include "gridlark/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "minisign_tool.hpp"
#include "temp_dir.hpp"

namespace gridlark::updater::minisign {
namespace {

using test::MinisignKey;

class Minisign : public ::testing::Test {
protected:
    Minisign() : key_(dir_.path(), "release"), other_key_(dir_.path(), "other") {
        // Larger than one read chunk, so that hashing in pieces is exercised.
        std::string content(200'000, '\0');
        // i * 7 alone would repeat every 256 bytes; the i / 251 term shifts the pattern, so that
        // blocks differ. Byte 0 is 0, for example, while byte 256 is 1792 + 1, which is 1 modulo
        // 256.
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
        test::write_file(file_, content);
    }

    // A function that returns a value cannot use ASSERT, so a parse failure is recorded and an
    // empty key is returned.
    PublicKey public_key(const MinisignKey& key) const {
        auto parsed = parse_public_key_setting(key.public_key_setting());
        EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message);
        return parsed ? *parsed : PublicKey{};
    }

    // Parse errors and verification errors come back through the same Result; callers tell them
    // apart by the message.
    Result<void> verify(const std::string& signature_text, const MinisignKey& key) const {
        auto signature = parse_signature(signature_text);
        if (!signature) return signature.error();
        return verify_file(file_, *signature, public_key(key));
    }

    // Must stay the first member: file_ and both keys are initialised from its path, in
    // declaration order, and the folder is removed only after they are destroyed.
    test::TempDir dir_;
    std::filesystem::path file_ = dir_ / "gridlark";
    MinisignKey key_;
    MinisignKey other_key_;
};

TEST_F(Minisign, AcceptsBothSignatureForms) {
    for (auto form : {MinisignKey::Form::prehashed, MinisignKey::Form::legacy}) {
        auto verified = verify(key_.sign(file_, form), key_);
        EXPECT_TRUE(verified) << (verified ? "" : verified.error().message);
    }
}

TEST_F(Minisign, ReadsTheAlgorithmAndTrustedComment) {
    auto prehashed = parse_signature(key_.sign(file_, MinisignKey::Form::prehashed, "version 0.8.0"));
    ASSERT_TRUE(prehashed);
    EXPECT_EQ(prehashed->algorithm, Algorithm::prehashed);
    EXPECT_EQ(prehashed->trusted_comment, "version 0.8.0");

    auto legacy = parse_signature(key_.sign(file_, MinisignKey::Form::legacy));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->algorithm, Algorithm::legacy);
}

TEST_F(Minisign, KeyIdReadsAsMinisignPrintsIt) {
    const auto file = test::read_file(dir_ / "release.pub");
    const std::string prefix = "untrusted comment: minisign public key ";
    ASSERT_EQ(file.rfind(prefix, 0), 0u);
    EXPECT_EQ(key_id_text(public_key(key_).key_id), file.substr(prefix.size(), file.find('\n') - prefix.size()));
}

TEST(MinisignKeyId, PrintsWithoutLeadingZeros) {
    // Ids seen in minisign's own public-key comments.
    EXPECT_EQ(key_id_text({0x31, 0xDC, 0x88, 0xD1, 0x8D, 0xA1, 0xEE, 0x59}), "59EEA18DD188DC31");
    // The bytes are printed last to first: 0B E3 90 ... 2D 31. The zero of the leading 0B is
    // dropped, which leaves 15 digits.
    EXPECT_EQ(key_id_text({0x31, 0x2D, 0xC3, 0x9B, 0x6B, 0x90, 0xE3, 0x0B}), "BE3906B9BC32D31");
}

TEST_F(Minisign, RejectsAChangedFile) {
    for (auto form : {MinisignKey::Form::prehashed, MinisignKey::Form::legacy}) {
        // Signed anew in each round, because the file stays changed after the first one. The
        // second round signs that content, and its flip restores the original byte.
        const auto signature = key_.sign(file_, form);
        auto content = test::read_file(file_);
        content[100'000] ^= 1;
        test::write_file(file_, content);

        auto verified = verify(signature, key_);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().message, "The update signature does not match the downloaded file");
    }
}

TEST_F(Minisign, RejectsAnotherKey) {
    auto verified = verify(other_key_.sign(file_), key_);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, "The update is signed with another key (" +
                                            key_id_text(public_key(other_key_).key_id) + ", expected " +
                                            key_id_text(public_key(key_).key_id) + ")");
}

TEST_F(Minisign, RejectsAnotherKeyClaimingOurKeyId) {
    // A signature that names our key id but was made with a different secret key.
    auto signature = parse_signature(other_key_.sign(file_));
    ASSERT_TRUE(signature);
    // With our id in place the key id check passes, so only the signature check itself can refuse
    // the file.
    signature->key_id = public_key(key_).key_id;
    auto verified = verify_file(file_, *signature, public_key(key_));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, "The update signature does not match the downloaded file");
}

TEST_F(Minisign, RejectsAnEditedTrustedComment) {
    auto text = key_.sign(file_, MinisignKey::Form::prehashed, "version 0.8.0");
    const auto at = text.find("version 0.8.0");
    ASSERT_NE(at, std::string::npos);
    // The file and its own signature are untouched here, so the failure comes from the second
    // signature, which also covers the trusted comment.
    text.replace(at, 13, "version 9.9.9");

    auto verified = verify(text, key_);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, "The trusted comment of the update signature is not authentic");
}

TEST_F(Minisign, RejectsMalformedSignatureFiles) {
    const auto good = key_.sign(file_);
    const auto lines = [&] {
        std::vector<std::string> result;
        std::string::size_type start = 0, end;
        while ((end = good.find('\n', start)) != std::string::npos) {
            result.push_back(good.substr(start, end - start));
            start = end + 1;
        }
        return result;
    }();
    ASSERT_EQ(lines.size(), 4u);
    const auto join = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const auto& part : parts) text += part + "\n";
        return text;
    };
    // "RWQ" decodes to the bytes "Ed" followed by more; "QUJD" is "ABC".
    const std::string malformed[] = {
        "",
        join({lines[0], lines[1], lines[2]}),
        join({"comment", lines[1], lines[2], lines[3]}),
        join({lines[0], lines[1], "comment", lines[3]}),
        join({lines[0], "not base64!", lines[2], lines[3]}),
        join({lines[0], "QUJD", lines[2], lines[3]}),
        join({lines[0], "X" + lines[1].substr(1), lines[2], lines[3]}),
        join({lines[0], lines[1], lines[2], lines[3].substr(4)}),
    };
    // The "X" variant turns the first decoded byte from "E" (0x45) into "]" (0x5D), so the
    // algorithm is unknown. Cutting four characters from the last line keeps it valid base64 but
    // leaves 61 of the 64 signature bytes.
    for (const auto& text : malformed) {
        auto parsed = parse_signature(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().message.rfind("Invalid update signature: ", 0), 0u) << parsed.error().message;
    }
    // The same four lines unaltered must parse, which shows that join() is not what caused the
    // rejections.
    EXPECT_TRUE(parse_signature(join({lines[0], lines[1], lines[2], lines[3]})));
}

TEST_F(Minisign, RejectsMalformedPublicKeySettings) {
    const auto file = test::read_file(dir_ / "release.pub");
    // A key line encodes 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key. In
    // base64 that makes 56 characters.
    const auto key_line = file.substr(file.find('\n') + 1, 56);
    const std::string settings[] = {
        "", "***",
        "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUVVKRAo=",  // "untrusted comment: x\nQUJD\n": a 3-byte key
        key_line,                                // the key line alone instead of the whole file
    };
    for (const auto& setting : settings) {
        auto parsed = parse_public_key_setting(setting);
        ASSERT_FALSE(parsed) << setting;
        EXPECT_EQ(parsed.error().message.rfind("Invalid updater public key: ", 0), 0u) << parsed.error().message;
    }
    // The setting is the whole key file in base64: 39 characters of prefix, 16 of id, a newline,
    // the 56 of the key and a newline make 113 bytes, or 38 groups of four characters.
    EXPECT_EQ(key_.public_key_setting().size(), 152u);
}

}  // namespace
}  // namespace gridlark::updater::minisign
