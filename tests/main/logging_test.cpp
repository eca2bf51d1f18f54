#include "logging.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "gridlark/diagnostics.hpp"

namespace gridlark {
namespace {

// One stream, standard error: the device library's lines carry their level, the application's
// own diagnostics are their text alone, and debug goes nowhere.
TEST(Logging, LibraryLinesCarryTheirLevelAndDiagnosticsStandAlone) {
    configure_logging();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    spdlog::warn("Unable to convert bytes to raw pairing file: {}", "bad");
    diagnostics()->info("Server running at http://127.0.0.1:{}", 8000);
    spdlog::error("Port isn't an unsigned integer!");
    spdlog::debug("Installing default crypto provider");
    diagnostics()->warn("Update check failed: {}", "offline");
    diagnostics()->error("Server error: {}", "Address already in use");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err,
              "warning: Unable to convert bytes to raw pairing file: bad\n"
              "Server running at http://127.0.0.1:8000\n"
              "error: Port isn't an unsigned integer!\n"
              "Update check failed: offline\n"
              "Server error: Address already in use\n");
}

}  // namespace
}  // namespace gridlark
