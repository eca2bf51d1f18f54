/*
 * Looks up faults by point and key, and phones by device id as long as they are attached.
 */
#include "registry.hpp"

namespace sim::detail {

void FaultTable::set(Fault fault) {
    // The key is copied out before the next line moves `fault`.
    auto key = std::make_pair(fault.point, fault.key);
    faults_.insert_or_assign(std::move(key), std::move(fault));
}

std::optional<Fault> FaultTable::take(FaultPoint point, std::initializer_list<std::string> keys) {
    auto it = faults_.end();
    for (const std::string& key : keys) {
        // After a match the later keys are skipped, so `keys` runs from highest priority to
        // lowest.
        if (it == faults_.end()) it = faults_.find({point, key});
    }
    if (it == faults_.end()) it = faults_.find({point, std::string()});
    if (it == faults_.end()) return std::nullopt;
    Fault fault = it->second;
    if (fault.once) faults_.erase(it);
    return fault;
}

PhoneState* Registry::attached_phone(std::uint32_t device_id) {
    auto it = phones.find(device_id);
    return it != phones.end() && it->second.attached ? &it->second : nullptr;
}

}  // namespace sim::detail
