#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "phone_connection.hpp"
#include "registry.hpp"

namespace sim::detail {

// A phone service's handle on its phone's shared state for one connection:
// counts the connection as open while it lives.
class PhoneLink {
public:
    PhoneLink(Registry& registry, std::uint32_t device_id, const std::shared_ptr<PhoneConnection>& connection);
    ~PhoneLink();
    PhoneLink(const PhoneLink&) = delete;
    PhoneLink& operator=(const PhoneLink&) = delete;

    // Runs `f` on the phone's state under the lock; nothing when it was unplugged.
    template <class F>
    auto with_phone(F&& f) -> std::optional<decltype(f(std::declval<PhoneState&>()))> {
        std::scoped_lock lock(registry_.mutex);
        PhoneState* phone = registry_.attached_phone(device_id_);
        if (phone == nullptr) return std::nullopt;
        return f(*phone);
    }

    AnswerFormat answer_format();

    // The TLS handshake of a phone service, with the faults scripted at `point`.
    // Returns whether the connection is now encrypted.
    asio::awaitable<bool> accept_tls(PhoneConnection& connection, FaultPoint point);

private:
    Registry& registry_;
    std::uint32_t device_id_;
};

// What a phone service does with one request: the reply it means to give
// (none for requests without one) and where a scripted fault may replace it.
struct PlannedReply {
    std::optional<FaultPoint> point;
    std::string key;
    std::optional<plist::Value> reply;
};

// Records one request in the phone's activity.
void record_request(PhoneState& phone, std::string command, const plist::Value& request);

// Records a request without a name and refuses it with "MalformedCommand".
PlannedReply refuse_malformed(PhoneState& phone, const plist::Value& request);

std::optional<Fault> take_fault(PhoneState& phone, const PlannedReply& planned);

const std::string* string_entry(const plist::Dictionary* dictionary, std::string_view key);

}  // namespace sim::detail
