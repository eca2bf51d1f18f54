#include "gridlark/device/url_opener.hpp"

#include <cerrno>
#include <system_error>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace gridlark {

namespace {

#ifdef __APPLE__
constexpr const char* launcher = "/usr/bin/open";
#else
constexpr const char* launcher = "xdg-open";
#endif

class SystemUrlOpener final : public UrlOpener {
public:
    std::optional<std::string> open(const std::string& url) const override {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
#ifdef __GLIBC__
        // The launcher may start a long-lived browser: it must not inherit the server's sockets.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
        std::string program = launcher;
        std::string argument = url;
        char* argv[] = {program.data(), argument.data(), nullptr};
        pid_t pid = 0;
        const int spawn_error = posix_spawnp(&pid, launcher, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawn_error != 0) return std::string("failed to run ") + launcher + " " + url + ": " + std::generic_category().message(spawn_error);

        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return std::string("failed to wait for ") + launcher + " " + url + ": " + std::generic_category().message(errno);
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
        const std::string outcome = WIFEXITED(status) ? "exit status: " + std::to_string(WEXITSTATUS(status))
                                                      : "killed by signal " + std::to_string(WTERMSIG(status));
        return std::string(launcher) + " " + url + " failed with " + outcome;
    }
};

}  // namespace

std::shared_ptr<const UrlOpener> system_url_opener() {
    static const auto opener = std::make_shared<const SystemUrlOpener>();
    return opener;
}

}  // namespace gridlark
