#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gridlark/app_handle.hpp"
#include "gridlark/updater/https_fetch.hpp"
#include "gridlark/updater/manifest.hpp"
#include "gridlark/updater/minisign.hpp"
#include "gridlark/updater/semver.hpp"
#include "gridlark/updater/update_error.hpp"

namespace gridlark::updater {

struct UpdaterOptions {
    HttpsOptions https;
    std::uint64_t max_manifest_bytes = 1 << 20;
    std::uint64_t max_download_bytes = std::uint64_t{256} << 20;
};

// Checks the signed release manifest, downloads and verifies the offered executable and swaps
// it in for the installed one. Every call blocks: run it off the async threads.
// Removes what installs of `executable` that were killed or cut off by a restart left behind.
// Blocks.
void remove_abandoned_updates(const std::filesystem::path& executable);

class SelfUpdater {
public:
    // Fails when the settings cannot work: no endpoint, a non-HTTPS endpoint, an unreadable
    // public key or a current version that is not a semantic version.
    static Result<SelfUpdater> create(const UpdaterSettings& settings, UpdaterOptions options);

    // Asks the endpoints in order and answers from the first that gives a usable manifest; no
    // value when nothing newer than the current version is offered.
    Result<std::optional<UpdateOffer>> check() const;

    // Replaces `executable` with the offered release once its signature verifies. On failure
    // the installed application is left as it was.
    Result<void> download_and_install(const UpdateOffer& offer, const std::filesystem::path& executable) const;

private:
    SelfUpdater(std::vector<std::string> endpoints, minisign::PublicKey key, SemVer current, UpdaterOptions options);

    std::vector<std::string> endpoints_;
    minisign::PublicKey key_;
    SemVer current_;
    UpdaterOptions options_;
};

}  // namespace gridlark::updater
