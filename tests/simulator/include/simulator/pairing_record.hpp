#pragma once

#include <string>

#include "plist/value.hpp"
#include "simulator/result.hpp"

namespace sim {

// The keys and certificates of one host-phone pairing, made at run time:
// a root certificate authority, a host certificate and a device certificate,
// both signed by the root, each with its own 2048-bit RSA key.
struct PairingRecord {
    std::string root_certificate_pem;
    std::string root_private_key_pem;
    std::string host_certificate_pem;
    std::string host_private_key_pem;
    std::string device_certificate_pem;
    std::string device_private_key_pem;  // stays on the phone, never in the record
    std::string host_id;
    std::string system_buid;
    std::string wifi_mac_address;
    plist::Data escrow_bag;
    std::string udid;

    // The dictionary a daemon stores and hands out for the phone.
    plist::Value to_plist() const;
};

Result<PairingRecord> make_pairing_record(const std::string& udid);

// A certificate signed by the record's root, with a key of its own, that is not
// the record's device certificate: what an impostor phone would present.
struct CertificateAndKey {
    std::string certificate_pem;
    std::string private_key_pem;
};
Result<CertificateAndKey> make_impostor_certificate(const PairingRecord& record);

}  // namespace sim
