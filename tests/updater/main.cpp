#include <cstdio>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The update tests look at what an install may change on disk. Root may write in any folder
// whatever its mode, which would hide the refusal to update a read-only installation, so when
// started as root the suite runs as "nobody", like the ordinary user of an installed app.
int main(int argc, char** argv) {
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0) {
            std::perror("cannot leave root for the user nobody");
            return 1;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
