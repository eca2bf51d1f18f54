#include "simulator/pairing_record.hpp"

#include <array>
#include <cstdio>
#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "try.hpp"

namespace sim {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

Error openssl_error(const char* what) {
    std::string message = std::string("OpenSSL: ") + what;
    if (unsigned long code = ERR_get_error(); code != 0) {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        message += ": ";
        message += text.data();
    }
    ERR_clear_error();
    return make_error(message);
}

Result<PKey> make_rsa_key() {
    PKey key(EVP_RSA_gen(2048));
    if (!key) return openssl_error("RSA key generation failed");
    return key;
}

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Signs `key`'s certificate with `issuer_key`; a null `issuer` makes it self-signed.
Result<Cert> make_certificate(EVP_PKEY* key, const char* common_name, bool authority, X509* issuer,
                              EVP_PKEY* issuer_key) {
    Cert cert(X509_new());
    if (!cert) return openssl_error("X509_new failed");
    std::array<unsigned char, 8> serial{};
    if (RAND_bytes(serial.data(), static_cast<int>(serial.size())) != 1)
        return openssl_error("serial number generation failed");
    serial[0] &= 0x7F;
    BIGNUM* serial_bn = BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr);
    const bool serial_ok = serial_bn != nullptr && BN_to_ASN1_INTEGER(serial_bn, X509_get_serialNumber(cert.get()));
    BN_free(serial_bn);
    if (!serial_ok) return openssl_error("serial number failed");

    X509_NAME* name = X509_get_subject_name(cert.get());
    const bool ok = X509_set_version(cert.get(), 2) == 1 &&
                    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0) == 1 &&
                    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1 &&
                    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) != nullptr &&
                    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) != nullptr &&
                    X509_set_pubkey(cert.get(), key) == 1;
    if (!ok) return openssl_error("certificate fields failed");

    X509* signer = issuer ? issuer : cert.get();
    const bool extensions_ok =
        add_extension(cert.get(), signer, NID_basic_constraints,
                      authority ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
        add_extension(cert.get(), signer, NID_key_usage,
                      authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment") &&
        add_extension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
        (authority || add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid"));
    if (!extensions_ok) return openssl_error("certificate extensions failed");

    if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0)
        return openssl_error("certificate signing failed");
    return cert;
}

Result<std::string> drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    if (size < 0) return openssl_error("reading PEM failed");
    return std::string(data, static_cast<std::size_t>(size));
}

Result<std::string> certificate_pem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return openssl_error("writing certificate PEM failed");
    return drain(bio.get());
}

// "-----BEGIN RSA PRIVATE KEY-----", the form pairing records carry.
Result<std::string> private_key_pem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return openssl_error("writing private key PEM failed");
    return drain(bio.get());
}

Result<PKey> read_private_key(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    PKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) return openssl_error("reading private key failed");
    return key;
}

Result<Cert> read_certificate(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Cert cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert) return openssl_error("reading certificate failed");
    return cert;
}

Result<std::string> uuid_text() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return openssl_error("RAND_bytes failed");
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::array<char, 37> text{};
    std::snprintf(text.data(), text.size(), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string(text.data());
}

plist::Data as_data(const std::string& text) { return plist::Data(text.begin(), text.end()); }

}  // namespace

plist::Value PairingRecord::to_plist() const {
    return plist::Dictionary{
        {"DeviceCertificate", as_data(device_certificate_pem)},
        {"EscrowBag", escrow_bag},
        {"HostCertificate", as_data(host_certificate_pem)},
        {"HostID", host_id},
        {"HostPrivateKey", as_data(host_private_key_pem)},
        {"RootCertificate", as_data(root_certificate_pem)},
        {"RootPrivateKey", as_data(root_private_key_pem)},
        {"SystemBUID", system_buid},
        {"UDID", udid},
        {"WiFiMACAddress", wifi_mac_address},
    };
}

Result<PairingRecord> make_pairing_record(const std::string& udid) {
    SIM_TRY(auto root_key, make_rsa_key());
    SIM_TRY(auto host_key, make_rsa_key());
    SIM_TRY(auto device_key, make_rsa_key());
    SIM_TRY(auto root, make_certificate(root_key.get(), "Root Certification Authority", true, nullptr, nullptr));
    SIM_TRY(auto host, make_certificate(host_key.get(), "Host", false, root.get(), root_key.get()));
    SIM_TRY(auto device, make_certificate(device_key.get(), "Device", false, root.get(), root_key.get()));

    PairingRecord record;
    SIM_TRY(record.root_certificate_pem, certificate_pem(root.get()));
    SIM_TRY(record.root_private_key_pem, private_key_pem(root_key.get()));
    SIM_TRY(record.host_certificate_pem, certificate_pem(host.get()));
    SIM_TRY(record.host_private_key_pem, private_key_pem(host_key.get()));
    SIM_TRY(record.device_certificate_pem, certificate_pem(device.get()));
    SIM_TRY(record.device_private_key_pem, private_key_pem(device_key.get()));
    SIM_TRY(record.host_id, uuid_text());
    SIM_TRY(record.system_buid, uuid_text());
    record.escrow_bag.resize(32);
    if (RAND_bytes(record.escrow_bag.data(), static_cast<int>(record.escrow_bag.size())) != 1)
        return openssl_error("RAND_bytes failed");
    record.wifi_mac_address = "a4:c3:f0:5e:21:7b";
    record.udid = udid;
    return record;
}

Result<CertificateAndKey> make_impostor_certificate(const PairingRecord& record) {
    SIM_TRY(auto root, read_certificate(record.root_certificate_pem));
    SIM_TRY(auto root_key, read_private_key(record.root_private_key_pem));
    SIM_TRY(auto key, make_rsa_key());
    SIM_TRY(auto cert, make_certificate(key.get(), "Device", false, root.get(), root_key.get()));
    CertificateAndKey result;
    SIM_TRY(result.certificate_pem, certificate_pem(cert.get()));
    SIM_TRY(result.private_key_pem, private_key_pem(key.get()));
    return result;
}

}  // namespace sim
