#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wirrow/error.hpp"

namespace wirrow {

using Bytes = std::vector<std::uint8_t>;

// The host's pairing record for one phone, as the usbmuxd daemon hands it out.
struct PairingFile {
    Bytes device_certificate;  // DER
    Bytes host_private_key;    // as stored (PEM text)
    Bytes host_certificate;    // DER
    Bytes root_private_key;    // as stored
    Bytes root_certificate;    // DER
    std::string system_buid;
    std::string host_id;
    std::optional<Bytes> escrow_bag;
    std::string wifi_mac_address;
    std::optional<std::string> udid;

    // Parses a serialized record (XML or binary property list). Fails with UnexpectedResponse; the
    // underlying reason goes to the warning log only.
    static Result<PairingFile> from_bytes(std::span<const std::uint8_t> bytes);
};

// PEM text for certificate data that may be PEM already, bare base64, or raw DER bytes.
Bytes ensure_pem_headers(std::span<const std::uint8_t> data, std::string_view label);

}  // namespace wirrow
