#pragma once

#include <memory>

#include <boost/asio/ssl/context.hpp>

#include "wirrow/error.hpp"
#include "wirrow/pairing_file.hpp"

namespace wirrow {

// Accepts exactly one server certificate: the pairing record's device certificate, compared byte
// for byte. The name the phone presents, validity dates and any intermediates are not examined.
// It replaces only OpenSSL's certificate-chain check: libssl still verifies the handshake signatures
// (TLS 1.2 key exchange, TLS 1.3 CertificateVerify) with the public key of that certificate.
class NoServerNameVerification {
public:
    explicit NoServerNameVerification(Bytes device_certificate) : device_certificate_(std::move(device_certificate)) {}

    bool accepts(std::span<const std::uint8_t> leaf_certificate_der) const;

private:
    Bytes device_certificate_;
};

// A TLS client configuration for one pairing record: TLS 1.2 and 1.3, the host certificate and key
// for client authentication, and the pinned verifier. The verifier lives as long as the context
// (OpenSSL holds a raw pointer to it), so share the whole object with every stream made from it.
struct ClientConfig {
    explicit ClientConfig(boost::asio::ssl::context tls_context) : context(std::move(tls_context)) {}

    boost::asio::ssl::context context;
    std::unique_ptr<NoServerNameVerification> verifier;
};

// Prepares OpenSSL once per process; logs at debug level the first time.
void ensure_crypto_provider();

// Fails with Tls (a certificate OpenSSL rejects, a key that does not match the host certificate),
// PemParseFailed (no readable private key in host_private_key) or TlsVerifierBuildFailed (a device
// certificate that is no certificate).
Result<std::shared_ptr<ClientConfig>> create_client_config(const PairingFile& pairing_file);

// create_client_config, except that the last configuration built is handed out again for a record
// with the same certificates and key. Decoding the host key costs OpenSSL 3 milliseconds, and every
// device session builds a configuration twice (lockdown, then the service) from the same record. A
// configuration is never changed once built, so sharing it is safe; failures are not kept.
Result<std::shared_ptr<ClientConfig>> shared_client_config(const PairingFile& pairing_file);

}  // namespace wirrow
