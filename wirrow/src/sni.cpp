/*
 * Builds the TLS client configuration for talking to a device out of its pairing record. The
 * record's host certificate and key identify this side, and the peer is accepted only if its
 * certificate equals the recorded device certificate byte for byte. create_client_config sets up
 * the OpenSSL context and registers a callback that asks the configuration's verifier;
 * shared_client_config keeps the last configuration built and hands it out again while the record
 * stays the same. Failure details come from the calling thread's OpenSSL error queue.
 */
#include "wirrow/sni.hpp"

#include <algorithm>
#include <mutex>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <spdlog/spdlog.h>

#include <boost/asio/ssl/error.hpp>

namespace wirrow {
namespace {

namespace asio = boost::asio;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* x509) const { X509_free(x509); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The oldest queued OpenSSL error as an error code; the queue is emptied so that later TLS calls on
// this thread do not pick it up.
boost::system::error_code take_openssl_error() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    // An error code with value 0 would read as success, so an empty queue still has to yield some
    // error.
    if (code == 0) return asio::error::invalid_argument;
    return {static_cast<int>(code), asio::error::get_ssl_category()};
}

std::string take_openssl_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "no OpenSSL error recorded";
    char text[256];
    // Cuts the text to the buffer if needed and always ends it with a null.
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Returns null for bytes that are not exactly one certificate. d2i_X509 moves cursor past what it
// parsed, which the length check below relies on. When that check rejects the input, parsing
// itself has succeeded, so the error queue may be empty and callers then report their fallback.
X509Ptr parse_der_certificate(const Bytes& der) {
    const unsigned char* cursor = der.data();
    X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    // Trailing bytes would mean the record's bytes are not one certificate.
    if (certificate && cursor != der.data() + der.size()) certificate.reset();
    return certificate;
}

// Takes the place of OpenSSL's own chain check, so this comparison alone decides. Returns 1 to
// accept and 0 to reject.
int verify_pinned_certificate(X509_STORE_CTX* store_context, void* argument) {
    const auto* verifier = static_cast<const NoServerNameVerification*>(argument);
    X509* leaf = X509_STORE_CTX_get0_cert(store_context);
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself, which is why it is freed below. Without
    // a leaf, length is -1 and accepts is not called; freeing the null pointer then does nothing.
    const int length = leaf ? i2d_X509(leaf, &der) : -1;
    const bool accepted = length > 0 && verifier->accepts({der, static_cast<std::size_t>(length)});
    OPENSSL_free(der);
    if (!accepted) {
        spdlog::error("Device presented a certificate that is not the pairing record's device certificate");
        // Gives the failed handshake a specific reason to report.
        X509_STORE_CTX_set_error(store_context, X509_V_ERR_CERT_REJECTED);
    }
    return accepted ? 1 : 0;
}

}  // namespace

bool NoServerNameVerification::accepts(std::span<const std::uint8_t> leaf_certificate_der) const {
    // Ranges of different length compare unequal, so a certificate that is only a prefix of the
    // other is refused.
    return std::ranges::equal(leaf_certificate_der, device_certificate_);
}

void ensure_crypto_provider() {
    static std::once_flag once;
    // A failure is only logged and the lambda returns normally, so later calls do not try again.
    std::call_once(once, [] {
        spdlog::debug("Installing default crypto provider");
        if (OPENSSL_init_ssl(0, nullptr) != 1)
            spdlog::error("Failed to set crypto provider: {}", take_openssl_error_text());
    });
}

Result<std::shared_ptr<ClientConfig>> create_client_config(const PairingFile& pairing_file) {
    // Drops errors left by earlier work on this thread, so that those reported below come from
    // this function.
    ERR_clear_error();

    X509Ptr root = parse_der_certificate(pairing_file.root_certificate);
    if (!root) return WirrowError::tls(take_openssl_error());
    // The store takes its own reference to the root certificate, so root can be freed when this
    // function ends.
    StorePtr trust_store(X509_STORE_new());
    if (!trust_store || X509_STORE_add_cert(trust_store.get(), root.get()) != 1)
        return WirrowError::tls(take_openssl_error());

    const auto& key_pem = pairing_file.host_private_key;
    // The BIO reads the key bytes in place without copying them, so pairing_file must stay
    // unchanged until the key is parsed.
    BioPtr key_bio(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())));
    PkeyPtr host_key(key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!host_key) return WirrowError::pem_parse_failed(take_openssl_error_text());

    // Made here rather than by asio::ssl::context(method), which throws when OpenSSL fails.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return WirrowError::tls(take_openssl_error());
    // The asio context takes ownership of ctx, so the early returns below free it along with
    // config. The raw pointer stays usable while config lives.
    auto config = std::make_shared<ClientConfig>(asio::ssl::context(ctx));
    SSL_CTX_set_cert_store(ctx, trust_store.release());  // the context owns the store from here on
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1)
        return WirrowError::tls(take_openssl_error());

    X509Ptr host_certificate = parse_der_certificate(pairing_file.host_certificate);
    // The certificate goes in before the key, and the last check confirms that the two belong
    // together.
    if (!host_certificate || SSL_CTX_use_certificate(ctx, host_certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, host_key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        return WirrowError::tls(take_openssl_error());

    // Parsed only to reject an unusable record early; the result is dropped because the verifier
    // compares raw bytes.
    if (!parse_der_certificate(pairing_file.device_certificate)) {
        return WirrowError::tls_verifier_build_failed("device certificate is not a DER certificate: " +
                                                      take_openssl_error_text());
    }
    config->verifier = std::make_unique<NoServerNameVerification>(pairing_file.device_certificate);
    // On the client side, SSL_VERIFY_PEER is what makes a refusal by the callback abort the
    // handshake.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // OpenSSL keeps only a raw pointer to the verifier, so it must not be replaced or freed while
    // ctx is in use.
    SSL_CTX_set_cert_verify_callback(ctx, verify_pinned_certificate, config->verifier.get());
    return config;
}

Result<std::shared_ptr<ClientConfig>> shared_client_config(const PairingFile& pairing_file) {
    // Copies of the four record fields that go into a configuration, kept to tell whether a later
    // record would give the same one.
    struct Built {
        Bytes root_certificate, host_certificate, host_private_key, device_certificate;
        std::shared_ptr<ClientConfig> config;

        bool built_from(const PairingFile& record) const {
            return root_certificate == record.root_certificate && host_certificate == record.host_certificate &&
                   host_private_key == record.host_private_key && device_certificate == record.device_certificate;
        }
    };
    // OpenSSL first, so that its clean-up at exit runs after the kept configuration is freed.
    ensure_crypto_provider();
    static std::mutex mutex;
    static Built last;

    {
        // The lock is not held while building, so two threads may each build a configuration. Both
        // results work, and the one stored last is kept.
        std::lock_guard lock{mutex};
        if (last.config && last.built_from(pairing_file)) return last.config;
    }
    auto config = create_client_config(pairing_file);
    if (!config) return config;
    std::lock_guard lock{mutex};
    // The previous configuration lives on for as long as a stream still shares it.
    last = {pairing_file.root_certificate, pairing_file.host_certificate, pairing_file.host_private_key,
            pairing_file.device_certificate, *config};
    return config;
}

}  // namespace wirrow
