/*
 * Plays SpringBoard on one connection: it hands out the icon state and icons, stores what the host
 * sends and lets the phone change its layout by itself. For each message springboard_step records
 * the request and plans a Step; serve_springboard then takes a fault or applies the state changes,
 * and only afterwards sends the answer. A fault excludes the changes, so a faulted read or write
 * leaves the layout as it was. The session ends when the handshake fails, no further message
 * comes, the phone's state can't be reached or an answer isn't delivered.
 */
#include "answer.hpp"
#include "messages.hpp"
#include "phone_link.hpp"
#include "sessions.hpp"
#include "simulator/several_phones.hpp"

namespace sim::detail {
namespace {

// What SpringBoard does with one request, and whether it keeps the icon state sent.
struct Step {
    PlannedReply reply;  // setIconState has none
    bool stores_icon_state = false;
    bool answers_icon_state = false;
};

Step answer(std::optional<FaultPoint> point, std::string key, plist::Value reply) {
    return {{point, std::move(key), std::move(reply)}, false, false};
}

void change_by_itself(PhoneState& phone, LayoutChange change) {
    // The counter is raised first, so a phone's first change has number 1.
    change_layout(phone.spec.icon_state, phone.spec.icons, change, ++phone.changes_made);
}

Step springboard_step(PhoneState& phone, const plist::Value& message) {
    const auto* request = message.get_if<plist::Dictionary>();
    const std::string* command = string_entry(request, "command");
    if (command == nullptr) return {refuse_malformed(phone, message), false, false};
    if (*command == "getIconState") {
        record_request(phone, "getIconState", message);
        // The reply takes the layout as it is now, so a change made later for the same request
        // shows up only in the next read.
        Step step = answer(FaultPoint::GetIconState, {}, phone.spec.icon_state);
        step.answers_icon_state = true;
        return step;
    }
    if (*command == "setIconState") {
        record_request(phone, "setIconState", message);
        // Without an iconState entry the request is recorded but nothing is stored.
        return {{FaultPoint::SetIconState, {}, std::nullopt}, request->find("iconState") != nullptr, false};
    }
    if (*command == "getIconPNGData") {
        const std::string* bundle_id = string_entry(request, "bundleId");
        const std::string key = bundle_id ? *bundle_id : std::string();
        record_request(phone, "getIconPNGData " + key, message);
        auto icon = phone.spec.icons.find(key);
        // An app with no icon gets an empty dictionary, not an error.
        if (icon == phone.spec.icons.end()) return answer(FaultPoint::GetIconPNGData, key, plist::Dictionary{});
        return answer(FaultPoint::GetIconPNGData, key, plist::Dictionary{{"pngData", icon->second}});
    }
    record_request(phone, *command, message);
    return answer(std::nullopt, {}, plist::Dictionary{{"Error", "UnknownCommand"}});
}

}  // namespace

asio::awaitable<void> serve_springboard(Registry& registry, std::uint32_t device_id,
                                        std::shared_ptr<PhoneConnection> connection) {
    PhoneLink phone(registry, device_id, connection);
    const Framing framing = service_framing(phone.answer_format());
    const bool tls = phone.with_phone([](PhoneState& state) { return state.spec.springboard_tls; }).value_or(false);
    if (tls) {
        const bool encrypted = co_await phone.accept_tls(*connection, FaultPoint::ServiceHandshake);
        if (!encrypted) co_return;
    }
    for (;;) {
        std::optional<plist::Value> message = co_await read_service_message(*connection);
        if (!message) co_return;
        struct Planned {
            Step step;
            std::optional<Fault> fault;
            std::function<void(const plist::Value&)> stored;
        };
        // All work on the phone's state happens in this one callback with no co_await in it, as
        // Registry's mutex demands. What is needed later leaves in Planned.
        auto planned = phone.with_phone([&](PhoneState& state) {
            Step step = springboard_step(state, *message);
            std::optional<Fault> fault = take_fault(state, step.reply);
            // A faulted read doesn't use up the pending change; it waits for the next read that is
            // answered.
            if (step.answers_icon_state && !fault && state.spec.change_after_read && state.change_after_read_due) {
                change_by_itself(state, *state.spec.change_after_read);
                state.change_after_read_due = false;
            }
            if (step.stores_icon_state && !fault) {
                // Neither pointer can be null: stores_icon_state is set only when the request has
                // this entry.
                const plist::Value& icon_state = *message->get_if<plist::Dictionary>()->find("iconState");
                // The phone keeps the filtered layout, while last_icon_state records the one
                // received. A change_on_write comes last, so it works on the filtered one.
                state.spec.icon_state = state.spec.installed_apps ? keep_installed(icon_state, *state.spec.installed_apps) : icon_state;
                state.activity.last_icon_state = icon_state;
                if (state.spec.change_on_write) change_by_itself(state, *state.spec.change_on_write);
                state.change_after_read_due = true;
                // The callback is handed out so that it runs after with_phone has returned. It
                // gets the layout as received.
                return Planned{std::move(step), std::move(fault), state.spec.on_icon_state_stored};
            }
            return Planned{std::move(step), std::move(fault), {}};
        });
        if (!planned) co_return;
        if (planned->stored) planned->stored(*message->get_if<plist::Dictionary>()->find("iconState"));
        const Outgoing outgoing = shape_answer(framing, planned->step.reply.reply, planned->fault);
        const bool delivered = co_await deliver(*connection, outgoing);
        if (!delivered) co_return;
    }
}

}  // namespace sim::detail
