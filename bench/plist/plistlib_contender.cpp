// CPython's plistlib, timed by plistlib_bench.py in a /usr/bin/python3 child that lives through
// all rounds: each round sends it one "OPERATION BUDGET" line and reads back its seconds per run.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "contender.hpp"

extern char** environ;

namespace bench {
namespace {

// Debian's interpreter, whatever else comes first on PATH.
constexpr const char* python = "/usr/bin/python3";

// check() starts the child and must succeed before seconds_per_run is called, since the streams
// are null until then. The same child then answers round after round until the destructor ends it.
class Plistlib final : public Contender {
public:
    explicit Plistlib(const Fixture& fixture) : fixture_(fixture) {}

    // A copy would close the same streams and wait for the same child a second time.
    Plistlib(const Plistlib&) = delete;
    Plistlib& operator=(const Plistlib&) = delete;

    // The input must be closed before waiting, or the child would go on waiting for a line and
    // waitpid would not return.
    ~Plistlib() override {
        if (to_child_) std::fclose(to_child_);  // the end of its input ends the child
        if (from_child_) std::fclose(from_child_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    const char* name() const override { return "plistlib"; }

    // The child's first line must look like "ready 5000", where the number is its own count of
    // values and must equal the fixture's. On a mismatch the child keeps running until the
    // destructor.
    std::optional<std::string> check() override {
        if (auto error = spawn()) return error;
        const auto ready = read_line();
        std::size_t nodes = 0;
        if (!ready || std::sscanf(ready->c_str(), "ready %zu", &nodes) != 1)
            return std::string(python) + " " + PLISTLIB_SCRIPT + " did not get ready";
        if (nodes != fixture_.nodes)
            return "plistlib reads " + std::to_string(nodes) + " values instead of " + std::to_string(fixture_.nodes);
        return std::nullopt;
    }

    std::optional<double> seconds_per_run(Operation operation, double budget) override {
        // The flush is needed because a stream on a pipe is fully buffered: without it the line
        // could stay here while both sides wait for each other.
        if (std::fprintf(to_child_, "%s %g\n", operation_name(operation), budget) < 0 || std::fflush(to_child_) != 0)
            return std::nullopt;
        const auto answer = read_line();
        double seconds = 0;
        // An answer that does not start with a number, or is not above zero, counts as a failed
        // run.
        if (!answer || std::sscanf(answer->c_str(), "%lf", &seconds) != 1 || seconds <= 0) return std::nullopt;
        return seconds;
    }

private:
    std::optional<std::string> spawn() {
        int input[2];   // parent writes, child reads
        int output[2];  // child writes, parent reads
        if (pipe(input) != 0) return "pipe failed";
        if (pipe(output) != 0) {
            close(input[0]);
            close(input[1]);
            return "pipe failed";
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // The child keeps just the duplicates on its standard streams. If it held input[1], it
        // would be a writer to its own input and never see that input end.
        for (int fd : {input[0], input[1], output[0], output[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::string program = python;
        std::string script = PLISTLIB_SCRIPT;
        std::string binary = fixture_.binary_path.string();
        std::string xml = fixture_.xml_path.string();
        char* argv[] = {program.data(), script.data(), binary.data(), xml.data(), nullptr};
        const int spawned = posix_spawn(&pid_, python, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // These ends belong to the child. With output[1] still open here, read_line would hang
        // instead of reporting the end when the child dies.
        close(input[0]);
        close(output[1]);
        // Wrapped before the spawn result is looked at, so that the destructor closes both pipes
        // even when no child was started.
        to_child_ = fdopen(input[1], "w");
        from_child_ = fdopen(output[0], "r");
        if (spawned != 0) {
            // The pid is unspecified after a failed spawn; 0 tells the destructor that there is
            // nothing to wait for.
            pid_ = 0;
            return std::string("cannot run ") + python;
        }
        if (!to_child_ || !from_child_) return "fdopen failed";
        return std::nullopt;
    }

    // Blocks until the child has written a line; empty at the end of its output or on a read
    // error. The line break stays in the text, which the sscanf calls ignore.
    std::optional<std::string> read_line() {
        char line[256];
        if (!std::fgets(line, sizeof line, from_child_)) return std::nullopt;
        return std::string(line);
    }

    const Fixture& fixture_;
    pid_t pid_ = 0;
    std::FILE* to_child_ = nullptr;
    std::FILE* from_child_ = nullptr;
};

}  // namespace

std::unique_ptr<Contender> make_plistlib(const Fixture& fixture) { return std::make_unique<Plistlib>(fixture); }

}  // namespace bench
