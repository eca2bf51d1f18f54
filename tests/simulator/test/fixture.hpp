#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "simulator/phone_simulator.hpp"
#include "temp_dir.hpp"

namespace sim::test {

// One pairing record for the whole run: making RSA keys is the slow part of adding a phone.
inline const PairingRecord& shared_record() {
    static const PairingRecord record = make_pairing_record("00008110-0019544A0C38801E").value();
    return record;
}

inline PhoneSpec trusted_phone() {
    PhoneSpec spec;
    spec.pairing_record = shared_record();
    return spec;
}

// A running simulator on a socket in a fresh temporary folder.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulator_.start(dir_ / "usbmuxd.sock"));
    }

    void TearDown() override { simulator_.stop(); }

    std::filesystem::path socket() const { return simulator_.socket_path(); }

private:
    gridlark::test::TempDir dir_;  // declared first: it outlives the simulator's socket

protected:
    PhoneSimulator simulator_;
};

}  // namespace sim::test
