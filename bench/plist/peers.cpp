/*
 * Times two other plist codecs on the same input and returns their figures as Timings. libplist
 * runs in this process on strings in memory, while plistlib runs in a python3 child that is given
 * file paths and prints its results to a pipe. The child's output is read to its end before its
 * exit status is collected, and parsed only after a clean exit.
 */
#include "peers.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include <plist/plist.h>

#include "timing.hpp"

extern char** environ;

namespace bench {

Timings time_libplist(const std::string& binary, const std::string& xml) {
    Timings timings;
    // The tree is freed inside the run, so the figure covers building and freeing it.
    timings.read_binary = median_seconds([&] {
        plist_t root = nullptr;
        plist_from_bin(binary.data(), static_cast<std::uint32_t>(binary.size()), &root);
        plist_free(root);
    });
    timings.read_xml = median_seconds([&] {
        plist_t root = nullptr;
        plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
        plist_free(root);
    });
    // Built outside the timed run, so that write_xml measures the writing and the freeing of its
    // text, not the reading.
    plist_t root = nullptr;
    plist_from_bin(binary.data(), static_cast<std::uint32_t>(binary.size()), &root);
    timings.write_xml = median_seconds([&] {
        char* text = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(root, &text, &length);
        plist_to_xml_free(text);
    });
    plist_free(root);
    return timings;
}

std::optional<Timings> time_plistlib(const std::string& binary_path, const std::string& xml_path) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string script = PLISTLIB_SCRIPT;
    std::string python = "python3";
    char* argv[] = {python.data(), script.data(), const_cast<char*>(binary_path.c_str()),
                    const_cast<char*>(xml_path.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end: while it stays open, the read loop below never sees
    // the end of the output.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after reading, because a child that fills the pipe would block and never exit.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;

    Timings timings;
    std::istringstream lines(output);
    std::string name;
    double seconds = 0;
    // Takes pairs such as "read_xml 0.0042" in any order. Unknown names are skipped, and a name
    // that does not appear leaves its figure at 0.
    while (lines >> name >> seconds) {
        if (name == "read_binary") timings.read_binary = seconds;
        else if (name == "read_xml") timings.read_xml = seconds;
        else if (name == "write_xml") timings.write_xml = seconds;
    }
    return timings;
}

}  // namespace bench
