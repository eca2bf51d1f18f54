/*
 * Lowers the process's soft descriptor limit, calls raise_descriptor_limit, and checks both the
 * limit then in force and the returned value.
 */
#include "descriptor_limit.hpp"

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace gridlark {
namespace {

TEST(DescriptorLimit, SoftLimitIsRaisedToTheHardOne) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // A hard limit of 64 or less leaves no room for a soft limit below it.
    if (original.rlim_max <= 64) GTEST_SKIP() << "hard limit too small to lower the soft one";
    rlimit lowered{64, original.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const auto now = raise_descriptor_limit();
    rlimit after{};
    ::getrlimit(RLIMIT_NOFILE, &after);
    ::setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_EQ(after.rlim_cur, original.rlim_max);
    EXPECT_EQ(now, original.rlim_max);
}

}  // namespace
}  // namespace gridlark
