/*
 * Keeps the settings of the simulated phones and pushes each change to those that are plugged in.
 * plug and reset rebuild the whole set through replug_locked, which makes each phone from the
 * stored settings, so a layout, a fault or a layout change outlives a later plug. The setters
 * store their value first and then update the live phones by device id. What a phone stores comes
 * back through a callback and is kept for last_applied.
 */
#include "world.hpp"

#include <map>

#include "simulator/several_phones.hpp"

namespace gridlark::page_host {

namespace {

// Icons for every app of both built-in home screens; a posted layout may use any of them.
const std::map<std::string, plist::Data>& all_icons() {
    static const auto icons = [] {
        auto merged = sim::large_layout().icons;
        // insert skips keys that are already present, so an app on both home screens keeps the
        // icon of the large one.
        merged.insert(sim::small_layout().icons.begin(), sim::small_layout().icons.end());
        return merged;
    }();
    return icons;
}

// Distinct, stable UDIDs in the phones' usual form, one per plug position.
std::string udid_for(std::size_t index) {
    std::string udid = "00008110-0019544A0C38801E";
    // Index 0 ends in A and index 1 in B; 26 wraps round to A, so the UDIDs are distinct for up to
    // 26 phones.
    udid.back() = static_cast<char>('A' + index % 26);
    return udid;
}

std::optional<sim::Fault> fault_named(const std::string& name) {
    using sim::FaultPoint;
    if (name == "get-icon-state") return sim::Fault::error(FaultPoint::GetIconState, "InternalError");
    // SpringBoard does not answer setIconState, so the app cannot notice this refusal: the phone
    // simply keeps its home screen.
    if (name == "set-icon-state") return sim::Fault::error(FaultPoint::SetIconState, "InternalError");
    if (name == "springboard") {
        auto fault = sim::Fault::error(FaultPoint::StartService, "InvalidService");
        fault.key = "com.apple.springboardservices";
        return fault;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> World::fault_names() { return {"get-icon-state", "set-icon-state", "springboard"}; }

sim::Result<void> World::start(const std::filesystem::path& socket_path) {
    return simulator_.start(socket_path);
}

sim::Result<void> World::plug(std::vector<PhonePlug> phones) {
    std::scoped_lock lock(mutex_);
    phones_ = std::move(phones);
    return replug_locked();
}

void World::set_layout(plist::Value icon_state) {
    std::scoped_lock lock(mutex_);
    icon_state_ = std::move(icon_state);
    // device_ids_[i] belongs to phones_[i]. The loop is bounded by the ids because a failed replug
    // can leave fewer of them than phones.
    for (std::size_t i = 0; i < device_ids_.size(); ++i)
        if (!phones_[i].demo) simulator_.set_icon_state(device_ids_[i], icon_state_);
}

bool World::set_fault(const std::optional<std::string>& name) {
    std::optional<sim::Fault> fault;
    if (name) {
        // Looked up before anything changes, so an unknown name returns false and leaves the
        // current fault in place.
        fault = fault_named(*name);
        if (!fault) return false;
    }
    std::scoped_lock lock(mutex_);
    fault_ = fault;
    for (auto id : device_ids_) {
        simulator_.clear_faults(id);
        if (fault_) simulator_.set_fault(id, *fault_);
    }
    return true;
}

void World::set_layout_changes(std::optional<sim::LayoutChange> after_read, std::optional<sim::LayoutChange> on_write) {
    std::scoped_lock lock(mutex_);
    change_after_read_ = after_read;
    change_on_write_ = on_write;
    for (auto id : device_ids_) simulator_.set_layout_changes(id, after_read, on_write);
}

std::optional<plist::Value> World::last_applied() const {
    std::scoped_lock lock(applied_mutex_);
    return applied_;
}

sim::Result<void> World::reset() {
    {
        // Released before mutex_ is taken, so a store on the simulator's thread does not have to
        // wait for the replug below.
        std::scoped_lock lock(applied_mutex_);
        applied_.reset();
    }
    std::scoped_lock lock(mutex_);
    // It has no demo index, so this phone serves icon_state_ and set_layout can change it.
    phones_ = {PhonePlug{demo_phone_name, true, std::nullopt}};
    icon_state_ = sim::small_layout().icon_state;
    fault_.reset();
    change_after_read_.reset();
    change_on_write_.reset();
    return replug_locked();
}

// The caller holds mutex_. If a phone cannot be added, the error is returned at once: the phones
// before it stay plugged in and the later ones are missing.
sim::Result<void> World::replug_locked() {
    for (auto id : device_ids_) simulator_.remove_phone(id);
    device_ids_.clear();
    for (std::size_t i = 0; i < phones_.size(); ++i) {
        sim::PhoneSpec spec;
        spec.udid = udid_for(i);
        spec.device_name = phones_[i].name;
        spec.trusted = phones_[i].trusted;
        spec.icon_state = icon_state_;
        spec.icons = all_icons();
        if (const auto demo = phones_[i].demo) {
            spec.icon_state = sim::demo_phone(*demo).layout.icon_state;
            spec.icons = sim::demo_phone(*demo).layout.icons;
            // Derived from the demo home screen, so it has to follow the assignment of icon_state
            // above.
            spec.installed_apps = sim::apps_of(spec.icon_state);
        }
        spec.change_after_read = change_after_read_;
        spec.change_on_write = change_on_write_;
        spec.on_icon_state_stored = [this](const plist::Value& icon_state) {
            std::scoped_lock lock(applied_mutex_);
            applied_ = icon_state;
        };
        auto id = simulator_.add_phone(std::move(spec));
        if (!id) return id.error();
        device_ids_.push_back(*id);
        if (fault_) simulator_.set_fault(*id, *fault_);
    }
    return {};
}

}  // namespace gridlark::page_host
