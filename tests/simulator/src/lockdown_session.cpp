/*
 * Plays the phone's lockdown service on a connection handed over by the usbmuxd side.
 * serve_lockdown reads one request at a time; lockdown_step records it, plans a reply and says
 * whether TLS starts; then a fault, if there is one, is applied and the result sent. A client has
 * to complete StartSession and its TLS handshake before StartService gives it a port, which it
 * then reaches through a separate Connect. The in_session flag belongs to one connection, while
 * ports and activity belong to the phone.
 */
#include <array>
#include <atomic>
#include <cstdio>

#include "answer.hpp"
#include "messages.hpp"
#include "phone_link.hpp"
#include "sessions.hpp"

namespace sim::detail {
namespace {

constexpr const char* springboard_service = "com.apple.springboardservices";

plist::Dictionary device_values(const PhoneSpec& spec) {
    return {
        {"BuildVersion", "21F90"},
        {"DeviceClass", "iPhone"},
        {"DeviceName", spec.device_name},
        {"HardwareModel", "D74AP"},
        {"ProductName", "iPhone OS"},
        {"ProductType", "iPhone15,3"},
        {"ProductVersion", spec.product_version},
        {"UniqueDeviceID", spec.udid},
    };
}

std::string session_id() {
    static std::atomic<unsigned> counter{0};
    std::array<char, 40> text{};
    // Twelve hexadecimal digits complete the 36 characters, which fit the 40 with their
    // terminator: the tenth identifier ends in 00000000000A. The counter is atomic, so sessions on
    // different threads get different numbers.
    std::snprintf(text.data(), text.size(), "5E55100D-0000-4000-8000-%012X", ++counter);
    return text.data();
}

// What lockdownd does with one request, and whether TLS starts after the reply.
struct Step {
    PlannedReply reply;
    bool starts_tls = false;
};

Step answer(std::optional<FaultPoint> point, std::string key, plist::Dictionary reply, bool starts_tls = false) {
    return {{point, std::move(key), plist::Value(std::move(reply))}, starts_tls};
}

Step get_value(PhoneState& phone, const plist::Dictionary& request) {
    const std::string* key = string_entry(&request, "Key");
    const std::string* domain = string_entry(&request, "Domain");
    record_request(phone, key ? "GetValue " + *key : "GetValue", request);
    plist::Dictionary reply;
    // The domain is echoed back but does not narrow the lookup: every domain reads the same
    // values.
    if (domain) reply.insert("Domain", *domain);
    if (key) reply.insert("Key", *key);
    reply.insert("Request", "GetValue");
    const plist::Dictionary values = device_values(phone.spec);
    // Without a key the whole dictionary is the value; an unknown key is answered with an Error in
    // place of Value.
    if (!key) {
        reply.insert("Value", values);
    } else if (const plist::Value* value = values.find(*key)) {
        reply.insert("Value", *value);
    } else {
        reply.insert("Error", "MissingValue");
    }
    return answer(FaultPoint::GetValue, key ? *key : std::string(), std::move(reply));
}

Step start_session(PhoneState& phone, const plist::Dictionary& request, bool in_session) {
    // Recorded before the checks, so refused attempts appear in the activity as well.
    record_request(phone, "StartSession", request);
    if (in_session) {
        return answer(FaultPoint::StartSession, {}, {{"Error", "SessionActive"}, {"Request", "StartSession"}});
    }
    const std::string* host_id = string_entry(&request, "HostID");
    const PhoneSpec& spec = phone.spec;
    // The pairing record must exist before its host_id is compared. A host that kept its record
    // although the phone does not trust it is turned away here with InvalidHostID.
    const bool known_host = spec.trusted && spec.pairing_record && host_id && *host_id == spec.pairing_record->host_id;
    if (!known_host) {
        return answer(FaultPoint::StartSession, {}, {{"Error", "InvalidHostID"}, {"Request", "StartSession"}});
    }
    return answer(FaultPoint::StartSession, {},
                  {{"EnableSessionSSL", true}, {"Request", "StartSession"}, {"SessionID", session_id()}}, true);
}

Step start_service(PhoneState& phone, const plist::Dictionary& request, bool in_session) {
    const std::string* service = string_entry(&request, "Service");
    const std::string name = service ? *service : std::string();
    record_request(phone, "StartService " + name, request);
    if (!in_session) {
        return answer(FaultPoint::StartService, name, {{"Error", "SessionInactive"}, {"Request", "StartService"}});
    }
    if (name != springboard_service) {
        return answer(FaultPoint::StartService, name,
                      {{"Error", "InvalidService"}, {"Request", "StartService"}, {"Service", name}});
    }
    // The counter moves on with each started service. When it wraps to 0 it resumes at 49152, so
    // the wrap never leads to port 0 being handed out.
    const std::uint16_t port = phone.next_service_port++;
    if (phone.next_service_port == 0) phone.next_service_port = 49152;
    // The daemon's Connect looks the port up here and removes it on use. The entry is made before
    // a fault is picked, so the port opens even when the client never sees this reply.
    phone.started_services[port] = name;
    return answer(FaultPoint::StartService, name,
                  {{"EnableServiceSSL", phone.spec.springboard_tls},
                   {"Port", static_cast<int>(port)},
                   {"Request", "StartService"},
                   {"Service", name}});
}

Step lockdown_step(PhoneState& phone, const plist::Value& message, bool in_session) {
    const auto* request = message.get_if<plist::Dictionary>();
    const std::string* name = string_entry(request, "Request");
    if (name == nullptr) return {refuse_malformed(phone, message), false};
    if (*name == "QueryType") {
        record_request(phone, "QueryType", message);
        return answer(FaultPoint::QueryType, {}, {{"Request", "QueryType"}, {"Type", "com.apple.mobile.lockdown"}});
    }
    if (*name == "GetValue") return get_value(phone, *request);
    if (*name == "StartSession") return start_session(phone, *request, in_session);
    if (*name == "StartService") return start_service(phone, *request, in_session);
    record_request(phone, *name, message);
    // No fault point belongs to an unknown request. The error is an ordinary reply, and the
    // conversation goes on after it.
    return answer(std::nullopt, {}, {{"Error", "UnknownRequest"}, {"Request", *name}});
}

}  // namespace

asio::awaitable<void> serve_lockdown(Registry& registry, std::uint32_t device_id,
                                     std::shared_ptr<PhoneConnection> connection) {
    PhoneLink phone(registry, device_id, connection);
    const Framing framing = service_framing(phone.answer_format());
    bool in_session = false;
    for (;;) {
        std::optional<plist::Value> message = co_await read_service_message(*connection);
        if (!message) co_return;
        struct Planned {
            Step step;
            std::optional<Fault> fault;
        };
        // Planning and fault choice share one visit to the phone's state, and their outcome is
        // returned by value for use while the coroutine waits on the network.
        auto planned = phone.with_phone([&](PhoneState& state) {
            Step step = lockdown_step(state, *message, in_session);
            std::optional<Fault> fault = take_fault(state, step.reply);
            return Planned{std::move(step), std::move(fault)};
        });
        if (!planned) co_return;
        const Outgoing outgoing = shape_answer(framing, planned->step.reply.reply, planned->fault);
        const bool delivered = co_await deliver(*connection, outgoing);
        if (!delivered) co_return;
        // The StartSession reply goes out first, and the handshake follows on the same connection.
        // When a fault replaced that reply, the client may not know that TLS should start, so the
        // loop reads its next request instead of waiting for a handshake.
        if (planned->step.starts_tls && !planned->fault) {
            const bool encrypted = co_await phone.accept_tls(*connection, FaultPoint::LockdownHandshake);
            if (!encrypted) co_return;
            // Set once the handshake has succeeded and not cleared afterwards, so a second
            // StartSession on this connection gets SessionActive.
            in_session = true;
            phone.with_phone([](PhoneState& state) { return ++state.activity.sessions; });
        }
    }
}

}  // namespace sim::detail
