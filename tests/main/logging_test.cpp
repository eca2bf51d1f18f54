#include "logging.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

namespace gridlark {
namespace {

TEST(Logging, LibraryWarningsGoToStandardErrorAndDebugNowhere) {
    configure_logging();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    spdlog::warn("Unable to convert bytes to raw pairing file: {}", "bad");
    spdlog::error("Port isn't an unsigned integer!");
    spdlog::debug("Installing default crypto provider");
    spdlog::default_logger()->flush();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err,
              "warning: Unable to convert bytes to raw pairing file: bad\n"
              "error: Port isn't an unsigned integer!\n");
}

}  // namespace
}  // namespace gridlark
