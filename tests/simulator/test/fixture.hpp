#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "simulator/phone_simulator.hpp"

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
        std::string pattern = (std::filesystem::temp_directory_path() / "gridlark-sim-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(simulator_.start(dir_ / "usbmuxd.sock"));
    }

    void TearDown() override {
        simulator_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::filesystem::path socket() const { return simulator_.socket_path(); }

    PhoneSimulator simulator_;

private:
    std::filesystem::path dir_;
};

}  // namespace sim::test
