/*
 * Makes minisign key pairs and signatures by running the `minisign` command found through PATH.
 * The constructor has the command write both key files; signing hands it the secret file and reads
 * back the signature file it wrote. Each run is waited for, so output files are complete once
 * run_minisign returns, and a failed run surfaces as an exception.
 */
#include "minisign_tool.hpp"

#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>

#include "temp_dir.hpp"

extern char** environ;

namespace gridlark::test {
namespace {

// Runs minisign with its output discarded; throws unless it exits with status 0.
void run_minisign(std::vector<std::string> args) {
    args.insert(args.begin(), "minisign");
    std::vector<char*> argv;
    // The pointers refer into the strings of `args`, so `args` must not change between this loop
    // and the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input at /dev/null a prompt meets end of file instead of hanging the test.
    // Descriptor 2 is not redirected, so error messages still appear.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "minisign", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start minisign");
    int status = 0;
    // The exit code means something only after a normal exit, so death by a signal throws too.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("minisign failed");
    }
}

std::string base64(const std::string& bytes) {
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // appends: 4 bytes need 4 * 2 + 1 = 9, and the resize below trims that to 8.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace

MinisignKey::MinisignKey(const std::filesystem::path& folder, const std::string& name)
    : public_file_(folder / (name + ".pub")), secret_file_(folder / (name + ".sec")) {
    run_minisign({"-G", "-W", "-p", public_file_.string(), "-s", secret_file_.string()});
}

std::string MinisignKey::public_key_setting() const { return base64(read_file(public_file_)); }

std::string MinisignKey::sign(const std::filesystem::path& file, Form form, const std::string& trusted_comment) const {
    const auto signature_file = file.string() + ".minisig";
    std::vector<std::string> args{"-S", "-s", secret_file_.string(), "-m", file.string(), "-x", signature_file};
    if (form == Form::legacy) args.push_back("-l");
    // Without `-t`, minisign writes a trusted comment of its own.
    if (!trusted_comment.empty()) args.insert(args.end(), {"-t", trusted_comment});
    run_minisign(std::move(args));
    return read_file(signature_file);
}

}  // namespace gridlark::test
