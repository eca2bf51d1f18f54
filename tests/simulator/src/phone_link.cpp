#include "phone_link.hpp"

#include "answer.hpp"
#include "tls.hpp"

namespace sim::detail {

PhoneLink::PhoneLink(Registry& registry, std::uint32_t device_id, const std::shared_ptr<PhoneConnection>& connection)
    : registry_(registry), device_id_(device_id) {
    std::scoped_lock lock(registry_.mutex);
    if (auto it = registry_.phones.find(device_id_); it != registry_.phones.end()) {
        ++it->second.activity.open_connections;
        it->second.connections.push_back(connection);
    }
}

PhoneLink::~PhoneLink() {
    std::scoped_lock lock(registry_.mutex);
    if (auto it = registry_.phones.find(device_id_); it != registry_.phones.end())
        --it->second.activity.open_connections;
}

AnswerFormat PhoneLink::answer_format() {
    return with_phone([](PhoneState& p) { return p.spec.answer_format; }).value_or(AnswerFormat::Binary);
}

asio::awaitable<bool> PhoneLink::accept_tls(PhoneConnection& connection, FaultPoint point) {
    struct Plan {
        std::optional<Fault> fault;
        Result<std::shared_ptr<asio::ssl::context>> context;
    };
    auto plan = with_phone([&](PhoneState& phone) -> Plan {
        if (!phone.spec.pairing_record) return {std::nullopt, make_error("the phone has no pairing record")};
        const PairingRecord& record = *phone.spec.pairing_record;
        std::optional<Fault> fault = phone.faults.take(point, {});
        const bool impostor = fault && fault->kind == FaultKind::WrongCertificate && phone.impostor;
        if (impostor)
            return {fault, phone_tls_context(phone.impostor->certificate_pem, phone.impostor->private_key_pem,
                                             record.root_certificate_pem)};
        if (!phone.tls_context || phone.tls_context_certificate != record.device_certificate_pem) {
            auto made = phone_tls_context(record.device_certificate_pem, record.device_private_key_pem,
                                          record.root_certificate_pem);
            if (!made) return {fault, made.error()};
            phone.tls_context = *made;
            phone.tls_context_certificate = record.device_certificate_pem;
        }
        return {fault, phone.tls_context};
    });
    if (!plan || !plan->context) {
        connection.close();
        co_return false;
    }
    if (plan->fault && plan->fault->kind != FaultKind::WrongCertificate && plan->fault->kind != FaultKind::Reply) {
        const Outgoing outgoing = shape_answer(service_framing(AnswerFormat::Binary), std::nullopt, plan->fault);
        co_await deliver(connection, outgoing);
        connection.close();
        co_return false;
    }
    const error_code ec = co_await connection.accept_tls(*plan->context);
    co_return !ec;
}

void record_request(PhoneState& phone, std::string command, const plist::Value& request) {
    phone.activity.commands.push_back(std::move(command));
    phone.activity.requests.push_back(request);
}

PlannedReply refuse_malformed(PhoneState& phone, const plist::Value& request) {
    record_request(phone, "(malformed)", request);
    return {std::nullopt, {}, plist::Dictionary{{"Error", "MalformedCommand"}}};
}

std::optional<Fault> take_fault(PhoneState& phone, const PlannedReply& planned) {
    return planned.point ? phone.faults.take(*planned.point, {planned.key}) : std::nullopt;
}

const std::string* string_entry(const plist::Dictionary* dictionary, std::string_view key) {
    if (dictionary == nullptr) return nullptr;
    const plist::Value* value = dictionary->find(key);
    return value ? value->get_if<std::string>() : nullptr;
}

}  // namespace sim::detail
