/*
 * Reads a stored pairing record and brings its certificates to DER, whichever encoding they were
 * stored in. parse_raw() pulls the typed fields out of the property list, then convert() passes
 * each certificate through ensure_pem_headers() and decode_certificate_pem(). Inside, failures
 * travel as a Problem with a specific reason; from_bytes() logs that reason and gives its caller a
 * general UnexpectedResponse.
 */
#include "wirrow/pairing_file.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <spdlog/spdlog.h>

#include "plist/base64.hpp"
#include "plist/utf8.hpp"

namespace wirrow {
namespace {

// The record as stored; conversion into PairingFile normalises the certificates.
struct RawPairingFile {
    Bytes device_certificate;
    Bytes host_private_key;
    Bytes host_certificate;
    Bytes root_private_key;
    Bytes root_certificate;
    std::string system_buid;
    std::string host_id;
    // This field and udid may be absent from a record; parse_raw() refuses a record that lacks one
    // of the others.
    std::optional<Bytes> escrow_bag;
    std::string wifi_mac_address;
    std::optional<std::string> udid;
};

// Why a record could not be read; only logged.
struct Problem {
    Problem() = default;
    explicit Problem(std::string why) : text(std::move(why)) {}
    std::string text;
};

// Either a T or the Problem that prevented it.
template <class T>
using Field = boost::system::result<T, Problem>;

// Looks a key up, refusing a value of the wrong kind. (The property-list reader has already merged
// repeated keys, the last one winning.)
template <class T>
Field<const T*> find_field(const plist::Dictionary& dictionary, std::string_view key) {
    // There are three outcomes: a Problem for the wrong kind, a null pointer for an absent key, or
    // a pointer to the value. The pointer leads into the dictionary and must not outlive it.
    const plist::Value* value = dictionary.find(key);
    if (!value) return static_cast<const T*>(nullptr);
    const T* found = value->get_if<T>();
    if (!found) return Problem{"wrong value kind for " + std::string(key)};
    return found;
}

// Turns the null pointer of an absent key into a Problem and copies a value that is present, so
// the result no longer depends on the dictionary.
template <class T>
Field<T> required(const plist::Dictionary& dictionary, std::string_view key) {
    auto field = find_field<T>(dictionary, key);
    if (!field) return field.error();
    if (!*field) return Problem{"missing " + std::string(key)};
    // The tag names the value side explicitly, since a std::string could also be used to construct
    // a Problem.
    return Field<T>(boost::system::in_place_value, **field);
}

// An absent key is a success with an empty optional, but a value of the wrong kind is still
// refused.
template <class T>
Field<std::optional<T>> optional(const plist::Dictionary& dictionary, std::string_view key) {
    auto field = find_field<T>(dictionary, key);
    if (!field) return field.error();
    if (!*field) return std::optional<T>{};
    return std::optional<T>{**field};
}

Field<RawPairingFile> parse_raw(std::span<const std::uint8_t> bytes) {
    auto value = plist::read(bytes);
    if (!value) return Problem{value.error().message};
    const auto* dictionary = value->get_if<plist::Dictionary>();
    if (!dictionary) return Problem{"not a dictionary"};

    RawPairingFile raw;
    std::optional<Problem> problem;
    // Stores a field or keeps its problem. Later fields are still looked up after a failure, but
    // the first problem is the one reported: with "HostID" and "SystemBUID" both missing, the log
    // names "SystemBUID", which is taken first.
    auto take = [&problem](auto field, auto& member) {
        if (field)
            member = std::move(*field);
        else if (!problem)
            problem = field.error();
    };
    take(required<plist::Data>(*dictionary, "DeviceCertificate"), raw.device_certificate);
    take(required<plist::Data>(*dictionary, "HostPrivateKey"), raw.host_private_key);
    take(required<plist::Data>(*dictionary, "HostCertificate"), raw.host_certificate);
    take(required<plist::Data>(*dictionary, "RootPrivateKey"), raw.root_private_key);
    take(required<plist::Data>(*dictionary, "RootCertificate"), raw.root_certificate);
    take(required<std::string>(*dictionary, "SystemBUID"), raw.system_buid);
    take(required<std::string>(*dictionary, "HostID"), raw.host_id);
    take(optional<plist::Data>(*dictionary, "EscrowBag"), raw.escrow_bag);
    take(required<std::string>(*dictionary, "WiFiMACAddress"), raw.wifi_mac_address);
    take(optional<std::string>(*dictionary, "UDID"), raw.udid);
    if (problem) return *problem;
    return raw;
}

// DER bytes of the first "CERTIFICATE" section of PEM text.
Field<Bytes> decode_certificate_pem(const Bytes& pem) {
    struct BioFree {
        void operator()(BIO* bio) const { BIO_free(bio); }
    };
    // BIO_new_mem_buf takes its length as an int, so a larger size would not survive the cast
    // below.
    if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return Problem{"too large"};
    // The BIO reads from the vector's memory without copying it, so pem must outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return Problem{"out of memory"};
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        // Each pass reads the next section, whatever its label, so a key placed before the
        // certificate is skipped. The loop ends at a certificate or when no further section can be
        // read.
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
            // The failed read leaves an entry in OpenSSL's error queue for this thread, which a
            // later call could mistake for its own.
            ERR_clear_error();
            return Problem{"no readable CERTIFICATE section"};
        }
        const bool is_certificate = std::string_view(name) == "CERTIFICATE";
        Bytes der;
        // The bytes are copied, and the name compared, before the three buffers are freed;
        // PEM_read_bio allocates them anew for each section.
        if (is_certificate) der.assign(data, data + length);
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        if (is_certificate) return der;
    }
}

Field<PairingFile> convert(RawPairingFile raw) {
    PairingFile file;
    for (auto [source, target] : {std::pair{&raw.device_certificate, &file.device_certificate},
                                  std::pair{&raw.host_certificate, &file.host_certificate},
                                  std::pair{&raw.root_certificate, &file.root_certificate}}) {
        auto der = decode_certificate_pem(ensure_pem_headers(*source, "CERTIFICATE"));
        if (!der) return der.error();
        *target = std::move(*der);
    }
    // The private keys are moved over exactly as stored; only the certificates are decoded.
    file.host_private_key = std::move(raw.host_private_key);
    file.root_private_key = std::move(raw.root_private_key);
    file.system_buid = std::move(raw.system_buid);
    file.host_id = std::move(raw.host_id);
    file.escrow_bag = std::move(raw.escrow_bag);
    file.wifi_mac_address = std::move(raw.wifi_mac_address);
    file.udid = std::move(raw.udid);
    return file;
}

bool contains(std::span<const std::uint8_t> data, std::string_view needle) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    return text.find(needle) != std::string_view::npos;
}

bool is_base64_text(std::span<const std::uint8_t> data) {
    return std::ranges::all_of(data, [](std::uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/' || c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

}  // namespace

// Returns PEM text for data that is PEM already, bare base64 or binary. Text holding both markers
// comes back unchanged, so the label is used only when new markers are written.
Bytes ensure_pem_headers(std::span<const std::uint8_t> data, std::string_view label) {
    const bool utf8 = plist::is_valid_utf8({reinterpret_cast<const char*>(data.data()), data.size()});
    if (utf8 && contains(data, "-----BEGIN") && contains(data, "-----END")) return Bytes(data.begin(), data.end());

    std::string body;
    // Base64 text is stripped of its line breaks and spaces and wrapped afresh; anything else is
    // encoded as binary. DER that starts with 0x30 0x82 takes the second path, since those bytes
    // are not valid UTF-8.
    if (utf8 && is_base64_text(data)) {
        for (std::uint8_t c : data)
            if (c != ' ' && c != '\r' && c != '\n') body += static_cast<char>(c);
    } else {
        body = plist::base64_encode(data);
    }

    std::string pem = "-----BEGIN " + std::string(label) + "-----\n";
    // Lines hold 64 characters: a body of 130 starts lines at offsets 0, 64 and 128, the last with
    // 2 characters. The line break goes before each line but the first, and the closing marker
    // brings its own.
    for (std::size_t offset = 0; offset < body.size(); offset += 64) {
        if (offset != 0) pem += '\n';
        pem.append(body, offset, 64);
    }
    pem += "\n-----END " + std::string(label) + "-----";
    return Bytes(pem.begin(), pem.end());
}

Result<PairingFile> PairingFile::from_bytes(std::span<const std::uint8_t> bytes) {
    auto raw = parse_raw(bytes);
    if (!raw) {
        spdlog::warn("Unable to convert bytes to raw pairing file: {}", raw.error().text);
        return WirrowError::unexpected_response("failed to parse raw pairing file from bytes");
    }
    auto file = convert(std::move(*raw));
    if (!file) {
        spdlog::warn("Unable to convert raw pairing file into pairing file: {}", file.error().text);
        return WirrowError::unexpected_response("failed to convert raw pairing file into pairing file");
    }
    return std::move(*file);
}

}  // namespace wirrow
