#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plist/value.hpp"
#include "simulator/phone_simulator.hpp"

namespace gridlark::page_host {

struct PhonePlug {
    std::string name;
    bool trusted = true;
    // A home screen and apps of its own (sim::demo_phone), which a layout sent to it cannot
    // change; without it the phone serves the world's home screen.
    std::optional<std::size_t> demo;
};

inline const std::string demo_phone_name = "Gridlark Demo iPhone";

// The phones behind the simulated usbmuxd daemon, their home screen and fault, and what the
// last setIconState brought. Thread-safe.
class World {
public:
    // Starts the daemon with no phone; reset() plugs the default one in.
    sim::Result<void> start(const std::filesystem::path& socket_path);

    // Unplugs every phone and plugs in `phones`, each with its own UDID, the current home
    // screen and the current fault.
    sim::Result<void> plug(std::vector<PhonePlug> phones);
    // The home screen every phone serves from now on.
    void set_layout(plist::Value icon_state);
    // One of fault_names(), or none to clear; applies to every phone.
    bool set_fault(const std::optional<std::string>& fault);
    static std::vector<std::string> fault_names();
    // What every phone changes by itself after a read and in what it stores (see PhoneSpec).
    void set_layout_changes(std::optional<sim::LayoutChange> after_read, std::optional<sim::LayoutChange> on_write);

    // The icon state of the last setIconState any phone stored since the last reset.
    std::optional<plist::Value> last_applied() const;

    // One trusted demo phone with the small home screen, no fault, no changes of its own,
    // nothing applied.
    sim::Result<void> reset();

private:
    sim::Result<void> replug_locked();

    // Written from the simulator's thread, so declared before (and destroyed after) it; a lock
    // of its own, as that thread may store while `mutex_` is held for a replug.
    mutable std::mutex applied_mutex_;
    std::optional<plist::Value> applied_;

    mutable std::mutex mutex_;
    sim::PhoneSimulator simulator_;
    std::vector<PhonePlug> phones_;
    std::vector<std::uint32_t> device_ids_;
    plist::Value icon_state_;
    std::optional<sim::Fault> fault_;
    std::optional<sim::LayoutChange> change_after_read_;
    std::optional<sim::LayoutChange> change_on_write_;

};

}  // namespace gridlark::page_host
