/*
 * Starts a phone simulator before a test and stops it afterwards, and builds the addresses and
 * providers that lead to its socket.
 */
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "simulator/phone_simulator.hpp"
#include "temp_dir.hpp"
#include "wirrow/usbmuxd.hpp"

namespace wirrow_test {

// A simulated usbmuxd daemon on a socket in a fresh temporary folder.
class SimulatorTest : public testing::Test {
protected:
    void SetUp() override {
        auto started = simulator_.start(folder_ / "usbmuxd");
        // A fatal failure in SetUp makes GoogleTest skip the test body.
        ASSERT_TRUE(started) << started.error().message;
    }

    void TearDown() override { simulator_.stop(); }

    wirrow::UsbmuxdAddr addr() const { return wirrow::UsbmuxdAddr::UnixSocket{simulator_.socket_path().string()}; }

    std::uint32_t add_phone(sim::PhoneSpec spec = {}) { return simulator_.add_phone(std::move(spec)).value(); }

    wirrow::UsbmuxdProvider provider(std::uint32_t device_id, const std::string& udid = sim::PhoneSpec{}.udid) const {
        return wirrow::UsbmuxdProvider(addr(), 0, udid, device_id, "wirrow-tests");
    }

    // Declared before simulator_, so it is destroyed after it and the socket's folder object
    // outlives the simulator.
    gridlark::test::TempDir folder_;
    sim::PhoneSimulator simulator_;
};

}  // namespace wirrow_test
