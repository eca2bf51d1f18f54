#include "test_ca.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "temp_dir.hpp"

namespace gridlark::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Turns a failed OpenSSL step into an exception that names the step, so a broken setup stops the
// test early.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

Key new_key() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    require(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Some values are computed from the certificates in this context: `hash` reads the subject's
    // public key and `keyid` the issuer's key identifier. A self-signed certificate is passed as
    // both.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_EXTENSION_free(extension);
}

Certificate new_certificate(EVP_PKEY* key, const char* common_name, long serial) {
    Certificate certificate(X509_new(), &X509_free);
    // The field counts from zero, so 2 means X.509 version 3, the version that permits extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Validity begins an hour in the past, which tolerates small clock differences, and ends 24
    // hours from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    // The first -1 has the length taken from the terminating NUL, the second appends the entry at
    // the end of the name.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                               0);
    return certificate;
}

std::string certificate_pem(X509* certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    require(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The BIO owns `data`; the returned string copies it before the BIO is freed on leaving.
    return {data, static_cast<std::size_t>(size)};
}

std::string key_pem(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher and no passphrase are given, so the key is written unencrypted and can be loaded
    // without a prompt.
    require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<std::size_t>(size)};
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& folder) {
    auto ca_key = new_key();
    auto ca = new_certificate(ca_key.get(), "Gridlark Test CA", 1);
    // Issuer and subject being equal makes this a self-signed root.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server's `keyid:always` below copies this identifier, so it must be added before that
    // extension is built.
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the names, the key and the extensions; a
    // later change would invalidate it.
    require(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "CA signature");

    auto server_key = new_key();
    auto server = new_certificate(server_key.get(), "127.0.0.1", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    // Clients connecting to an IP address look for it among the IP entries of this extension; the
    // common name alone would not do.
    add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    require(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "server signature");

    TestCertificates certificates;
    certificates.ca_file = folder / "test-ca.pem";
    write_file(certificates.ca_file, certificate_pem(ca.get()));
    certificates.server_certificate_pem = certificate_pem(server.get());
    certificates.server_key_pem = key_pem(server_key.get());
    return certificates;
}

}  // namespace gridlark::test
