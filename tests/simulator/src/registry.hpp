#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "phone_connection.hpp"
#include "simulator/phone_simulator.hpp"

namespace sim::detail {

// Faults by point and key; an empty key matches every key.
class FaultTable {
public:
    void set(Fault fault);
    void clear() { faults_.clear(); }
    // The fault for this point and the first of `keys` that has one (else the
    // key-less one), removed when it strikes only once.
    std::optional<Fault> take(FaultPoint point, std::initializer_list<std::string> keys);

private:
    std::map<std::pair<FaultPoint, std::string>, Fault> faults_;
};

struct PhoneState {
    PhoneSpec spec;
    bool attached = true;
    PhoneActivity activity;
    FaultTable faults;
    std::optional<CertificateAndKey> impostor;
    std::map<std::uint16_t, std::string> started_services;  // port -> service, until connected
    std::uint16_t next_service_port = 49152;
    std::vector<std::weak_ptr<PhoneConnection>> connections;
    // Whether the next answered getIconState makes the phone's configured change_after_read.
    bool change_after_read_due = true;
    unsigned changes_made = 0;
    // The TLS server context for the record's device certificate, made on first use: decoding the
    // key for every connection would make the simulator, not the app, the slow side.
    std::shared_ptr<boost::asio::ssl::context> tls_context;
    std::string tls_context_certificate;  // the PEM it was made for
};

// Everything the daemon and the phones share with the caller's thread. Lock
// `mutex` for every access; never hold it across a suspension point.
struct Registry {
    mutable std::mutex mutex;
    std::map<std::uint32_t, PhoneState> phones;
    FaultTable daemon_faults;
    std::vector<DaemonRequest> daemon_requests;
    std::uint32_t next_device_id = 1;

    PhoneState* attached_phone(std::uint32_t device_id);
};

}  // namespace sim::detail
