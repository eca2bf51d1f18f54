/*
 * Follows a pairing record from serialized property list to PairingFile and on to the TLS client
 * configuration. One generated record feeds most tests: they serialize it, often after changing a
 * copy, and compare the parsed fields or the error. Further tables cover the PEM wrapping helper
 * and the configuration builder, and the last tests cover reuse of a configuration and the
 * certificate check. Since the record is shared, tests must change copies only.
 */
#include <functional>

#include <gtest/gtest.h>

#include "plist/plist.hpp"
#include "simulator/pairing_record.hpp"
#include "wirrow/pairing_file.hpp"
#include "wirrow/sni.hpp"

namespace {

using wirrow::Bytes;
using wirrow::ErrorKind;
using wirrow::PairingFile;

// Copies characters to bytes one for one, without adding a terminator. A string literal passed
// here ends at its first zero byte, so binary data with zeros needs a Bytes initializer instead.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes xml_bytes(const plist::Value& value) { return bytes_of(plist::write_xml(value)); }

// Key generation is slow; every suite of this process shares one record.
const sim::PairingRecord& shared_record() {
    // Built on the first call and kept until the process ends, so references and pointers to it
    // stay valid across tests. If generation fails, value() throws in the test that asked first.
    static const sim::PairingRecord record = sim::make_pairing_record("00008110-TEST").value();
    return record;
}

class PairingRecordTest : public testing::Test {
protected:
    // Returns a new dictionary on each call, so a test may edit it without touching the shared
    // record.
    plist::Dictionary raw() const { return *record_->to_plist().get_if<plist::Dictionary>(); }
    // Goes through XML and from_bytes, so tests start from what the parser really produces. A
    // record that does not parse makes value() throw, which fails the calling test.
    static PairingFile parsed(const sim::PairingRecord& record) {
        return PairingFile::from_bytes(xml_bytes(record.to_plist())).value();
    }

    const sim::PairingRecord* record_ = &shared_record();
};

TEST_F(PairingRecordTest, ReadsXmlAndBinaryRecords) {
    // Both serializations must give the same fields, which shows that the caller need not say
    // which format the bytes are in.
    for (const std::string& serialized : {plist::write_xml(record_->to_plist()), plist::write_binary(record_->to_plist())}) {
        auto file = PairingFile::from_bytes(bytes_of(serialized));
        ASSERT_TRUE(file) << file.error().debug_string();
        EXPECT_EQ(file->host_id, record_->host_id);
        EXPECT_EQ(file->system_buid, record_->system_buid);
        EXPECT_EQ(file->wifi_mac_address, record_->wifi_mac_address);
        EXPECT_EQ(file->udid, record_->udid);
        EXPECT_EQ(file->escrow_bag, record_->escrow_bag);
        // The private key keeps its PEM text while the device certificate is decoded to DER, so
        // code that uses the two must not treat them alike.
        EXPECT_EQ(text_of(file->host_private_key), record_->host_private_key_pem);  // kept as stored
        // The assertion also protects the index on the next line, which would be out of range for
        // an empty certificate.
        ASSERT_GT(file->device_certificate.size(), 100u);
        EXPECT_EQ(file->device_certificate[0], 0x30);  // DER SEQUENCE, not PEM text
    }
}

// A named change to the raw dictionary, applied before it is serialized, and the failure text it
// must lead to.
struct RecordEdit {
    const char* name;
    std::function<void(plist::Dictionary&)> edit;
    const char* failure;  // nullptr: the record converts
};

class PairingRecordEdits : public PairingRecordTest, public testing::WithParamInterface<RecordEdit> {};

// Erases through the entry list and does nothing if the key is absent, so a misspelt key would
// leave the record intact.
void remove(plist::Dictionary& d, std::string_view key) {
    std::erase_if(d.entries(), [&](const auto& entry) { return entry.first == key; });
}

TEST_P(PairingRecordEdits, ConvertOrFailWithFixedText) {
    plist::Dictionary dictionary = raw();
    GetParam().edit(dictionary);
    auto file = PairingFile::from_bytes(xml_bytes(dictionary));
    if (!GetParam().failure) {
        ASSERT_TRUE(file) << file.error().debug_string();
        return;
    }
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind(), ErrorKind::UnexpectedResponse);
    EXPECT_EQ(file.error().message(), std::string("unexpected response from device: ") + GetParam().failure);
}

// Two stages fail with different texts. This one is for input that is no suitable dictionary, or
// that has a required field missing or of the wrong type; the next is for certificate data that
// has the right type but cannot be decoded.
const char* const parse_failure = "failed to parse raw pairing file from bytes";
const char* const convert_failure = "failed to convert raw pairing file into pairing file";

// UDID and EscrowBag are optional and unknown keys are ignored, whereas the Wi-Fi address and the
// host certificate are required. A certificate given as a string fails at the parse stage because
// the field must be data. Broken base64 and a PEM block with another label pass that stage and
// fail in conversion.
INSTANTIATE_TEST_SUITE_P(
    Records, PairingRecordEdits,
    testing::Values(
        RecordEdit{"WithoutUdidAndEscrowBag",
                   [](auto& d) {
                       remove(d, "UDID");
                       remove(d, "EscrowBag");
                   },
                   nullptr},
        RecordEdit{"WithoutWifiMac", [](auto& d) { remove(d, "WiFiMACAddress"); }, parse_failure},
        RecordEdit{"WithoutHostCertificate", [](auto& d) { remove(d, "HostCertificate"); }, parse_failure},
        RecordEdit{"HostIdNotAString", [](auto& d) { d.insert("HostID", 42); }, parse_failure},
        RecordEdit{"CertificateAsString", [](auto& d) { d.insert("RootCertificate", "text"); }, parse_failure},
        RecordEdit{"ExtraKeysIgnored", [](auto& d) { d.insert("SomethingElse", true); }, nullptr},
        RecordEdit{"BrokenPemBody",
                   [](auto& d) { d.insert("DeviceCertificate", bytes_of("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----")); },
                   convert_failure},
        RecordEdit{"PemOfAnotherType",
                   [](auto& d) { d.insert("RootCertificate", bytes_of("-----BEGIN KEY-----\nAAAA\n-----END KEY-----\n")); },
                   convert_failure}),
    [](const auto& info) { return std::string(info.param.name); });

// The last two inputs are the subtle ones: a binary header with nothing after it, and a
// well-formed property list whose root is an array where a dictionary is needed.
TEST(PairingFileBytes, NotAPropertyListFailsToParse) {
    for (const char* input : {"", "garbage", "bplist00", "<plist><array/></plist>"}) {
        auto file = PairingFile::from_bytes(bytes_of(input));
        ASSERT_FALSE(file) << input;
        EXPECT_EQ(file.error().message(), std::string("unexpected response from device: ") + parse_failure);
    }
}

TEST_F(PairingRecordTest, CertificateFormsGiveTheSameDer) {
    const Bytes der = parsed(*record_).device_certificate;
    std::string base64_lines;  // the PEM body with its own line breaks, without the armour lines
    // Starts just after the BEGIN line and collects one body line per pass. The loop has no
    // condition of its own and relies on the END line to stop. Each line gets a CRLF, so decoding
    // must cope with line breaks other than the original ones.
    for (std::size_t start = record_->device_certificate_pem.find('\n') + 1;;) {
        const std::size_t end = record_->device_certificate_pem.find('\n', start);
        const std::string line = record_->device_certificate_pem.substr(start, end - start);
        if (line.starts_with("-----END")) break;
        base64_lines += line + "\r\n";
        start = end + 1;
    }
    // The first form is bare DER and the second is base64 without armour. Together with the PEM
    // text stored in the record, that makes three spellings of one certificate, and they must
    // yield identical bytes.
    for (const Bytes& form : {der, bytes_of(base64_lines)}) {
        plist::Dictionary dictionary = raw();
        dictionary.insert("DeviceCertificate", form);
        auto file = PairingFile::from_bytes(xml_bytes(dictionary));
        ASSERT_TRUE(file) << file.error().debug_string();
        EXPECT_EQ(file->device_certificate, der);
    }
}

struct PemCase {
    const char* name;
    Bytes data;
    std::string expected;
};

class EnsurePemHeaders : public testing::TestWithParam<PemCase> {};

TEST_P(EnsurePemHeaders, Wraps) {
    EXPECT_EQ(text_of(wirrow::ensure_pem_headers(GetParam().data, "CERTIFICATE")), GetParam().expected);
}

const std::string begin = "-----BEGIN CERTIFICATE-----\n";
// There is no newline after the closing dashes, so the expected output must end right there.
const std::string end = "-----END CERTIFICATE-----";
const std::string sixty_four(64, 'A');

// The bytes 30 82 FF 00 are binary and get encoded to "MIL/AA==". Text that is already base64 only
// loses its whitespace and is not encoded twice. Lines break after 64 characters: 64 give one line
// with no blank line after it, and 65 leave "B" alone on a second. Empty input still yields an
// empty body line. Text that already has armour is returned unchanged, including what surrounds
// it.
INSTANTIATE_TEST_SUITE_P(
    Forms, EnsurePemHeaders,
    testing::Values(
        PemCase{"RawBytesAreEncoded", {0x30, 0x82, 0xFF, 0x00}, begin + "MIL/AA==\n" + end},
        PemCase{"Base64TextLosesBreaks", bytes_of("QUJD\r\nREVG\n R0hJ"), begin + "QUJDREVGR0hJ\n" + end},
        PemCase{"ExactlySixtyFour", bytes_of(sixty_four), begin + sixty_four + "\n" + end},
        PemCase{"SixtyFive", bytes_of(sixty_four + "B"), begin + sixty_four + "\nB\n" + end},
        PemCase{"Empty", {}, begin + "\n" + end},
        PemCase{"PemKeptByteForByte", bytes_of("x-----BEGIN FOO-----\r\nabc\n-----END FOO-----  "),
                "x-----BEGIN FOO-----\r\nabc\n-----END FOO-----  "},
        // Not UTF-8, so it is taken as raw bytes even though it holds the armour words.
        PemCase{"ArmourInBinary", Bytes{'-', '-', '-', '-', '-', 'B', 'E', 'G', 'I', 'N', 0xFF, '-', '-', '-', '-', '-',
                                         'E', 'N', 'D'},
                begin + "LS0tLS1CRUdJTv8tLS0tLUVORA==\n" + end}),
    [](const auto& info) { return std::string(info.param.name); });

// The edit works on the converted PairingFile, not on the dictionary, so bad values reach the
// configuration builder without being stopped by the parser. An empty failure means that the build
// must succeed.
struct ConfigCase {
    const char* name;
    std::function<void(PairingFile&)> edit;
    std::optional<ErrorKind> failure;
};

class ClientConfigTest : public PairingRecordTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(ClientConfigTest, BuildsOrFails) {
    PairingFile file = parsed(*record_);
    GetParam().edit(file);
    auto config = wirrow::create_client_config(file);
    if (!GetParam().failure) {
        ASSERT_TRUE(config) << config.error().debug_string();
        return;
    }
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().kind(), *GetParam().failure) << config.error().debug_string();
}

// The error kind tells which input was at fault. A key that is not PEM, a problem with the root or
// a mismatched key, and an unusable device certificate lead to three different kinds.
INSTANTIATE_TEST_SUITE_P(
    Records, ClientConfigTest,
    testing::Values(
        ConfigCase{"Valid", [](auto&) {}, std::nullopt},
        ConfigCase{"KeyNotPem", [](auto& f) { f.host_private_key = bytes_of("not a key"); }, ErrorKind::PemParseFailed},
        // The root's key does not belong to the host certificate.
        ConfigCase{"KeyNotMatchingHostCertificate", [](auto& f) { f.host_private_key = f.root_private_key; },
                   ErrorKind::Tls},
        ConfigCase{"RootNotACertificate", [](auto& f) { f.root_certificate = {1, 2, 3}; }, ErrorKind::Tls},
        ConfigCase{"DeviceNotACertificate", [](auto& f) { f.device_certificate = {1, 2, 3}; },
                   ErrorKind::TlsVerifierBuildFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PairingRecordTest, SharedConfigIsRebuiltOnlyForAnotherRecord) {
    const PairingFile file = parsed(*record_);
    auto first = wirrow::shared_client_config(file);
    auto again = wirrow::shared_client_config(file);
    ASSERT_TRUE(first && again);
    // The results are dereferenced like pointers below, so equality here means the very same
    // configuration object and not merely one with equal content.
    EXPECT_EQ(*first, *again);

    // Another device certificate must never be verified against the previous one.
    PairingFile other = file;
    // The host certificate serves as the other device certificate because it is well formed, so
    // the build succeeds and only the identity has changed.
    other.device_certificate = file.host_certificate;
    auto rebuilt = wirrow::shared_client_config(other);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(*rebuilt, *first);
    EXPECT_TRUE((*rebuilt)->verifier->accepts(file.host_certificate));
    EXPECT_FALSE((*rebuilt)->verifier->accepts(file.device_certificate));

    // Configurations for this record have already been built, yet a changed key must lead to an
    // error and not to one of those.
    PairingFile broken = file;
    broken.host_private_key = bytes_of("not a key");
    EXPECT_FALSE(wirrow::shared_client_config(broken));
}

TEST_F(PairingRecordTest, VerifierAcceptsOnlyTheRecordedCertificate) {
    const PairingFile file = parsed(*record_);
    const wirrow::NoServerNameVerification verifier(file.device_certificate);
    EXPECT_TRUE(verifier.accepts(file.device_certificate));
    EXPECT_FALSE(verifier.accepts(file.host_certificate));  // signed by the same root, still refused
    // The length and nearly all content stay the same, so a check that compares only sizes or a
    // leading part would wrongly accept this certificate.
    Bytes one_bit_off = file.device_certificate;
    one_bit_off.back() ^= 1;
    EXPECT_FALSE(verifier.accepts(one_bit_off));
    EXPECT_FALSE(verifier.accepts({}));
}

}  // namespace
