/*
 * Answers a usbmuxd client packet by packet and, after a successful Connect, turns the same
 * connection into a phone service. serve_daemon_client reads a packet, daemon_step picks a handler
 * under the registry lock, and the returned Step holds the answer, a possible fault and the
 * service to hand over to. Handlers read and change the shared registry and leave the sending to
 * the loop. A Connect to a service port works only after a lockdown session has opened that port
 * in started_services.
 */
#include "answer.hpp"
#include "messages.hpp"
#include "phone_link.hpp"
#include "plist/plist.hpp"
#include "sessions.hpp"

namespace sim::detail {
namespace {

// usbmuxd result numbers.
constexpr int result_ok = 0;
constexpr int result_bad_command = 1;
constexpr int result_bad_device = 2;
constexpr int result_connection_refused = 3;
constexpr int result_bad_version = 6;

plist::Value result(int number) { return plist::Dictionary{{"MessageType", "Result"}, {"Number", number}}; }

// Connect carries the port with its two bytes swapped: 0x1234 in the request means port 0x3412.
// The cast drops the bits that the shift pushes above 16.
std::uint16_t swap_bytes(std::uint16_t port) { return static_cast<std::uint16_t>(port << 8 | port >> 8); }

// Gives nothing for a missing entry, another type or a value outside 0 to 0xFFFFFFFF, so a caller
// can narrow the result to 32 bits without loss.
std::optional<std::int64_t> integer_entry(const plist::Dictionary& dictionary, std::string_view key) {
    const plist::Value* value = dictionary.find(key);
    const plist::Integer* integer = value ? value->get_if<plist::Integer>() : nullptr;
    if (integer == nullptr || *integer < 0 || *integer > 0xFFFFFFFF) return std::nullopt;
    return static_cast<std::int64_t>(*integer);
}

plist::Value device_entry(std::uint32_t device_id, const PhoneSpec& spec) {
    const auto id = static_cast<std::int64_t>(device_id);
    plist::Dictionary properties;
    if (spec.connection_type == "USB") {
        properties = {{"ConnectionSpeed", 480000000},
                      {"ConnectionType", spec.connection_type},
                      {"DeviceID", id},
                      {"LocationID", 0x01100000 + id},
                      {"ProductID", 0x12A8},
                      {"SerialNumber", spec.udid},
                      {"USBSerialNumber", spec.udid}};
    } else {
        properties = {
            {"ConnectionType", spec.connection_type},
            {"DeviceID", id},
            {"EscapedFullServiceName", "a4:c3:f0:5e:21:7b@fe80::a6c3:f0ff:fe5e:217b._apple-mobdev2._tcp.local."},
            {"InterfaceIndex", 4},
            {"SerialNumber", spec.udid}};
    }
    if (spec.network_address) properties.insert("NetworkAddress", *spec.network_address);
    return plist::Dictionary{{"DeviceID", id}, {"MessageType", "Attached"}, {"Properties", properties}};
}

// What the daemon does with one packet: its answer, the fault that replaces
// it, and the phone service the connection turns into afterwards.
struct Step {
    plist::Value answer;
    std::optional<Fault> fault;
    enum class Then { Continue, Lockdown, Springboard } then = Then::Continue;
    std::uint32_t device_id = 0;
};

// Phones whose attached flag is off are skipped. With none attached the answer is an empty
// DeviceList, not an error.
Step list_devices(Registry& registry) {
    plist::Array devices;
    for (const auto& [id, phone] : registry.phones)
        if (phone.attached) devices.push_back(device_entry(id, phone.spec));
    return {plist::Dictionary{{"DeviceList", devices}}, registry.daemon_faults.take(FaultPoint::ListDevices, {})};
}

Step read_pair_record(Registry& registry, const plist::Dictionary& request) {
    const plist::Value* udid_value = request.find("PairRecordID");
    const std::string* udid = udid_value ? udid_value->get_if<std::string>() : nullptr;
    for (auto& [id, phone] : registry.phones) {
        if (!phone.attached || udid == nullptr || phone.spec.udid != *udid) continue;
        // Counted before the record is looked for, so a refused read shows up in the activity too.
        ++phone.activity.pair_record_reads;
        phone.activity.commands.push_back("ReadPairRecord");
        std::optional<Fault> fault = phone.faults.take(FaultPoint::ReadPairRecord, {});
        // With host_keeps_record set, a phone that does not trust the host still yields a record;
        // StartSession then refuses it, because it checks trusted itself.
        const bool host_has_record = phone.spec.trusted || phone.spec.host_keeps_record;
        if (!host_has_record || !phone.spec.pairing_record) return {result(result_bad_device), fault};
        const plist::Value record = phone.spec.pairing_record->to_plist();
        // The record is a property list of its own, encoded in the phone's chosen format and
        // carried as raw data inside the XML answer.
        const std::string bytes = phone.spec.pair_record_format == AnswerFormat::Binary ? plist::write_binary(record)
                                                                                        : plist::write_xml(record);
        return {plist::Dictionary{{"PairRecordData", plist::Data(bytes.begin(), bytes.end())}}, fault};
    }
    return Step{result(result_bad_device), std::nullopt};
}

Step connect(Registry& registry, const plist::Dictionary& request) {
    const auto device_id = integer_entry(request, "DeviceID");
    const auto port_number = integer_entry(request, "PortNumber");
    // The port is checked before the narrowing below, where 65536 would turn into 0.
    if (!device_id || !port_number || *port_number > 0xFFFF) return Step{result(result_bad_command), std::nullopt};
    PhoneState* phone = registry.attached_phone(static_cast<std::uint32_t>(*device_id));
    if (phone == nullptr) return Step{result(result_bad_device), std::nullopt};
    const std::uint16_t port = swap_bytes(static_cast<std::uint16_t>(*port_number));
    phone->activity.commands.push_back("Connect " + std::to_string(port));
    const bool service_port = phone->started_services.contains(port);
    std::optional<Fault> fault =
        phone->faults.take(FaultPoint::Connect, {std::to_string(port), service_port ? "service" : ""});
    // A fault takes the place of the hand-over: then stays Continue, a started port stays open and
    // no connection is counted, whatever the fault sends.
    if (fault) return {result(result_ok), fault};
    const auto id = static_cast<std::uint32_t>(*device_id);
    if (port == lockdown_port) {
        ++phone->activity.lockdown_connections;
        return {result(result_ok), std::nullopt, Step::Then::Lockdown, id};
    }
    if (service_port) {
        // A started port admits one connection. A second Connect to it is refused, and the client
        // has to ask StartService for another port.
        phone->started_services.erase(port);
        ++phone->activity.service_connections;
        return {result(result_ok), std::nullopt, Step::Then::Springboard, id};
    }
    return Step{result(result_connection_refused), std::nullopt};
}

Step daemon_step(Registry& registry, const UsbmuxdPacket& packet) {
    // Logged before any check, so packets refused below can be seen as well; one without a body is
    // logged with an empty value.
    registry.daemon_requests.push_back(
        {packet.version, packet.message, packet.tag, packet.body.value_or(plist::Value())});
    if (packet.version != 1) return Step{result(result_bad_version), std::nullopt};
    constexpr std::uint32_t plist_message = 8;
    const auto* request = packet.body ? packet.body->get_if<plist::Dictionary>() : nullptr;
    const plist::Value* type_value = request ? request->find("MessageType") : nullptr;
    const std::string* type = type_value ? type_value->get_if<std::string>() : nullptr;
    if (packet.message != plist_message || type == nullptr) return Step{result(result_bad_command), std::nullopt};
    if (*type == "ListDevices") return list_devices(registry);
    if (*type == "ReadPairRecord") return read_pair_record(registry, *request);
    if (*type == "Connect") return connect(registry, *request);
    return Step{result(result_bad_command), std::nullopt};
}

}  // namespace

asio::awaitable<void> serve_daemon_client(Registry& registry, std::shared_ptr<PhoneConnection> connection) {
    for (;;) {
        std::optional<UsbmuxdPacket> packet = co_await read_usbmuxd_packet(*connection);
        if (!packet) co_return;
        // The lock is released before the next co_await, so a slow or stalled client never holds
        // the registry while this coroutine is suspended.
        Step step = [&] {
            std::scoped_lock lock(registry.mutex);
            return daemon_step(registry, *packet);
        }();
        const Outgoing outgoing = shape_answer(usbmuxd_framing(packet->tag), step.answer, step.fault);
        const bool delivered = co_await deliver(*connection, outgoing);
        if (!delivered) co_return;
        // Reached after the OK result has been sent, since the client speaks the service's
        // protocol from then on. The connection is moved away, so the loop must end here.
        if (step.then == Step::Then::Lockdown) {
            co_await serve_lockdown(registry, step.device_id, std::move(connection));
            co_return;
        }
        if (step.then == Step::Then::Springboard) {
            co_await serve_springboard(registry, step.device_id, std::move(connection));
            co_return;
        }
    }
}

}  // namespace sim::detail
