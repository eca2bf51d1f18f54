#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "gridlark/app_handle.hpp"
#include "gridlark/updater/self_updater.hpp"
#include "https_server.hpp"
#include "minisign_tool.hpp"
#include "temp_dir.hpp"

namespace gridlark::test {

// A vendor's release setup in miniature: an HTTPS update server trusted through a test CA, a
// release key made with minisign, and an installed application to be replaced.
class ReleaseFixture {
public:
    ReleaseFixture();

    // The manifest endpoint every updater of the fixture asks.
    std::string manifest_url() const { return server.url("/updates/update.json"); }

    UpdaterSettings settings() const;
    updater::UpdaterOptions options() const;

    // Puts a release on the server: the executable, its manifest entry and a signature made
    // by `signer` (the release key by default).
    struct Release {
        std::string version = "0.8.0";
        std::optional<std::string> notes = "Faster icons";
        std::string executable = "new build";
        const MinisignKey* signer = nullptr;
        MinisignKey::Form form = MinisignKey::Form::prehashed;
    };
    void publish(const Release& release);

    // Replaces what the server sends for the executable, keeping the manifest and signature.
    void serve_executable(Reply reply);

    // The names in the installed application's folder, to show nothing else was left there.
    std::string installed_folder_listing() const;

    TempDir dir;
    TestCertificates certificates;
    HttpsServer server;
    MinisignKey release_key;
    MinisignKey other_key;
    std::filesystem::path installed;  // the running application's executable

    static constexpr const char* executable_path = "/releases/gridlark";
};

}  // namespace gridlark::test
