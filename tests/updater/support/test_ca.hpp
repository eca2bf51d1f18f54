#pragma once

#include <filesystem>
#include <string>

namespace gridlark::test {

// A certificate authority made at run time and a server certificate for 127.0.0.1 that it
// issued. Clients are told to trust `ca_file`; nothing else is changed about verification.
struct TestCertificates {
    std::filesystem::path ca_file;  // PEM of the CA certificate
    std::string server_certificate_pem;
    std::string server_key_pem;
};

// Writes the CA certificate into `folder`.
TestCertificates make_test_certificates(const std::filesystem::path& folder);

}  // namespace gridlark::test
