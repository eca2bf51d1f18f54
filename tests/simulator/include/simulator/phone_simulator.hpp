#pragma once

// A usbmuxd daemon on a Unix socket with simulated phones behind it, for tests
// and for trying the app without a phone. Each phone answers like lockdownd on
// port 62078 (TLS on its own pairing record) and like SpringBoard services on a
// port handed out by StartService. All public member functions are thread-safe;
// the daemon and the phones run on one internal thread.
//
// Refusals without any scripted fault: the daemon answers Result 2 for an
// unknown device or pairing record and 3 for a port nothing listens on. A phone
// requires, for StartSession, the HostID of its record and then a TLS client
// certificate signed by the record's root; it answers GetValue of an unknown key
// with "MissingValue", StartService before a session with "SessionInactive",
// and getIconPNGData of an app it has no icon for with an empty dictionary.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/system/result.hpp>

#include "plist/value.hpp"
#include "simulator/layout_changes.hpp"
#include "simulator/layouts.hpp"
#include "simulator/pairing_record.hpp"
#include "simulator/result.hpp"

namespace sim {

enum class AnswerFormat { Binary, Xml };

inline constexpr std::uint16_t lockdown_port = 62078;

struct PhoneSpec {
    std::string udid = "00008110-0019544A0C38801E";
    // A value of another kind than string tests callers that expect a name.
    plist::Value device_name = "Simulated iPhone";
    plist::Value product_version = "17.5.1";
    // "USB", "Network" or any other text the daemon should report.
    std::string connection_type = "USB";
    // The "NetworkAddress" data of the device list entry; see ipv4_address().
    std::optional<plist::Data> network_address;
    // Without trust the daemon has no pairing record for the phone and the
    // phone refuses StartSession with "InvalidHostID".
    bool trusted = true;
    // For an untrusted phone: the daemon still hands out a stale record for it
    // (the phone was un-trusted after pairing), which the phone then refuses.
    bool host_keeps_record = false;
    // When absent and the host has a record, add_phone() gives it one whose keys
    // and certificates all such phones of the process share (made once: RSA
    // keys are slow); pass one from make_pairing_record() for keys of its own.
    std::optional<PairingRecord> pairing_record;
    bool springboard_tls = true;
    // Format of lockdown and SpringBoard answers; a real phone sends binary.
    AnswerFormat answer_format = AnswerFormat::Binary;
    // Format of the record inside ReadPairRecord's "PairRecordData".
    AnswerFormat pair_record_format = AnswerFormat::Xml;
    // Replaced by every setIconState the phone receives.
    plist::Value icon_state = small_layout().icon_state;
    // The apps installed on the phone, when only those may be placed: a layout it is sent keeps
    // only these apps and their widgets, as a real phone cannot place an app it does not have.
    std::optional<std::set<std::string>> installed_apps;
    // Bundle identifier to PNG bytes, served by getIconPNGData.
    std::map<std::string, plist::Data> icons = small_layout().icons;
    // Changes the phone makes by itself. After answering a getIconState the phone changes its
    // home screen this way, once, and once more after each layout it stores: so the host's next
    // write, if based on its last read, meets a phone that changed since.
    std::optional<LayoutChange> change_after_read;
    // A setIconState stores the received layout changed this way.
    std::optional<LayoutChange> change_on_write;
    // Called with every icon state the phone stores, on the simulator's thread and outside its
    // lock, before the next request is read.
    std::function<void(const plist::Value&)> on_icon_state_stored;
};

// BSD socket address records as a daemon reports them for network phones:
// 16 bytes (len 0x10, AF_INET 2, port, address) and 28 bytes (len 0x1C,
// AF_INET6 30, port, flow info, address, scope).
plist::Data ipv4_address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
plist::Data ipv6_address(const std::array<std::uint8_t, 16>& address);

// Where a scripted fault strikes.
enum class FaultPoint {
    ListDevices,         // daemon-wide: use set_daemon_fault()
    ReadPairRecord,
    Connect,             // key: the port in decimal ("62078"), or "service" for a started service
    QueryType,
    GetValue,            // key: the requested "Key"
    StartSession,
    StartService,        // key: the service name
    LockdownHandshake,   // the TLS handshake after StartSession
    ServiceHandshake,    // the TLS handshake on the SpringBoard connection
    GetIconState,
    SetIconState,
    GetIconPNGData,      // key: the bundle identifier
};

enum class FaultKind {
    Reply,             // send `reply` instead of the normal answer, keep the connection
    CutOff,            // send the first half of the framed normal answer, then close
    Garbage,           // send a correctly framed body that is no property list, keep the connection
    HugeLength,        // announce a body of 0xFFFFFFFF bytes, send a few, then close
    RawBytes,          // send `bytes` as they are, then close
    Close,             // close without answering
    Stall,             // never answer; the connection stays open until the client leaves
    WrongCertificate,  // handshake points only: present a certificate signed by the
                       // record's root that is not the record's device certificate
};

struct Fault {
    FaultPoint point = FaultPoint::GetIconState;
    FaultKind kind = FaultKind::Reply;
    plist::Value reply;
    std::vector<std::uint8_t> bytes;
    // Narrows the fault to one key, port, service or bundle; empty matches all.
    std::string key;
    // Strike once, then behave normally again.
    bool once = false;

    // {"Error": text}, the phone's way of refusing a request.
    static Fault error(FaultPoint point, std::string text);
    // {"MessageType": "Result", "Number": number}, the daemon's refusal.
    static Fault usbmuxd_result(FaultPoint point, std::int64_t number);
    static Fault of(FaultPoint point, FaultKind kind);
};

// What one phone saw, for assertions.
struct PhoneActivity {
    unsigned lockdown_connections = 0;  // Connects to port 62078 that the daemon granted
    unsigned service_connections = 0;  // Connects to a started service's port
    unsigned sessions = 0;              // lockdown TLS sessions established
    unsigned pair_record_reads = 0;
    unsigned open_connections = 0;      // phone connections open right now
    // In arrival order: "Connect 62078", "ReadPairRecord", "QueryType",
    // "GetValue DeviceName", "GetValue" (no key), "StartSession",
    // "StartService com.apple.springboardservices", "getIconState",
    // "setIconState", "getIconPNGData com.example.app", or the unknown request's name.
    std::vector<std::string> commands;
    // Every lockdown and SpringBoard request dictionary as received, in order.
    std::vector<plist::Value> requests;
    std::optional<plist::Value> last_icon_state;  // as received by the last setIconState
};

// One request packet the daemon received.
struct DaemonRequest {
    std::uint32_t version = 0;
    std::uint32_t message = 0;
    std::uint32_t tag = 0;
    plist::Value body;
};

class PhoneSimulator {
public:
    PhoneSimulator();
    ~PhoneSimulator();  // stops the daemon, closes every connection
    PhoneSimulator(const PhoneSimulator&) = delete;
    PhoneSimulator& operator=(const PhoneSimulator&) = delete;

    // Listens on a Unix socket at `socket_path` (an existing file there is
    // replaced) and serves on an internal thread until stop().
    Result<void> start(const std::filesystem::path& socket_path);
    void stop();
    const std::filesystem::path& socket_path() const;

    // Plugs a phone in; returns its daemon device number (1, 2, ... in order).
    Result<std::uint32_t> add_phone(PhoneSpec spec);
    // Unplugs: the phone leaves the device list and its open connections close.
    void remove_phone(std::uint32_t device_id);

    // Replaces an earlier fault at the same point.
    void set_fault(std::uint32_t device_id, Fault fault);
    void set_daemon_fault(Fault fault);
    void clear_faults(std::uint32_t device_id);
    void clear_daemon_faults();

    PhoneActivity activity(std::uint32_t device_id) const;
    std::vector<DaemonRequest> daemon_requests() const;
    // The phone's pairing record as the daemon hands it out (empty when it has none).
    std::optional<PairingRecord> pairing_record(std::uint32_t device_id) const;
    // The icon state the phone holds now.
    plist::Value icon_state(std::uint32_t device_id) const;
    // Replaces it, as if the user had rearranged the home screen on the phone.
    void set_icon_state(std::uint32_t device_id, plist::Value icon_state);
    // Replaces the phone's configured change_after_read and change_on_write; the change after a read is due
    // at the next read.
    void set_layout_changes(std::uint32_t device_id, std::optional<LayoutChange> after_read,
                            std::optional<LayoutChange> on_write);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
