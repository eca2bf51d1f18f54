/*
 * Starts a program with its output and errors sent to two temporary files, waits for it to end,
 * and returns both texts with the exit code.
 */
#include "run_tool.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fcntl.h>

#include "temp_dir.hpp"

extern char** environ;

namespace gridlark::test {

ToolRun run_tool(const std::vector<std::string>& argv) {
    // Files rather than pipes: nothing to drain while waiting, whatever the program prints.
    TempDir dir;
    const std::string out_path = dir / "out";
    const std::string err_path = dir / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // These pointers refer to the strings in `argv`, which must hold at least the program's name.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    ToolRun run;
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error instead of setting errno.
    if (spawned != 0) {
        run.err = "cannot start " + argv.front();
        return run;
    }
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

}  // namespace gridlark::test
