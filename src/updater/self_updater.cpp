/*
 * Finds an update through the configured endpoints and installs it over a given executable.
 * `create` checks the settings first, so an updater it returns holds at least one endpoint, HTTPS
 * addresses only, a parsed key and a parsed version. `check` gives an optional offer, which the
 * caller hands to `download_and_install`. That stages the download beside the installed file,
 * verifies its signature and only then commits it. Failures come back as `Result` errors.
 */
#include "gridlark/updater/self_updater.hpp"

#include <utility>

#include "gridlark/updater/staged_executable.hpp"

namespace gridlark::updater {

// Best effort: a path that cannot be resolved is skipped silently. Resolving it first means the
// folder searched is the real file's, not that of a symbolic link.
void remove_abandoned_updates(const std::filesystem::path& executable) {
    std::error_code error;
    const auto installed = std::filesystem::canonical(executable, error);
    if (!error) StagedExecutable::remove_abandoned_beside(installed);
}

Result<SelfUpdater> SelfUpdater::create(const UpdaterSettings& settings, UpdaterOptions options) {
    if (settings.endpoints.empty()) return fail("No update endpoint is configured");
    for (const auto& endpoint : settings.endpoints) {
        if (!is_https_address(endpoint)) return fail("The update endpoint is not an HTTPS address: " + endpoint);
    }
    auto key = minisign::parse_public_key_setting(settings.public_key);
    if (!key) return key.error();
    auto current = SemVer::parse(settings.current_version);
    if (!current) return fail("The current version is not a semantic version: " + settings.current_version);
    return SelfUpdater(settings.endpoints, *key, *current, std::move(options));
}

SelfUpdater::SelfUpdater(std::vector<std::string> endpoints, minisign::PublicKey key, SemVer current,
                         UpdaterOptions options)
    : endpoints_(std::move(endpoints)), key_(key), current_(std::move(current)), options_(std::move(options)) {}

Result<std::optional<UpdateOffer>> SelfUpdater::check() const {
    // `create` made sure there is an endpoint; when all fail, the last failure is reported.
    Result<std::optional<UpdateOffer>> answer = fail("No update endpoint is configured");
    // Endpoints are tried in order, and the first usable answer ends the loop. An empty offer is a
    // usable answer too, so later endpoints are not asked for a second opinion.
    for (const auto& endpoint : endpoints_) {
        auto manifest = fetch_text(endpoint, options_.https, options_.max_manifest_bytes, "Manifest");
        if (!manifest) {
            answer = manifest.error();
            continue;
        }
        answer = offer_from_manifest(*manifest, current_, current_platform());
        if (answer) break;
    }
    return answer;
}

Result<void> SelfUpdater::download_and_install(const UpdateOffer& offer,
                                               const std::filesystem::path& executable) const {
    // Replace the file itself, not a symbolic link that leads to it.
    const auto installed = installed_file(executable);
    if (!installed) return installed.error();

    StagedExecutable::remove_abandoned_beside(*installed);
    auto staged = StagedExecutable::create_beside(*installed);
    if (!staged) return staged.error();

    auto downloaded =
        fetch_to_file(offer.url, options_.https, options_.max_download_bytes, "Download", staged->stream());
    if (!downloaded) return downloaded.error();
    // The verification below reads the file by its path, so bytes still waiting in the stream's
    // buffer would be missing from what it sees.
    if (auto flushed = staged->flush(); !flushed) return flushed.error();

    // Must stay ahead of `commit`, the step that replaces the installed file; a bad signature
    // returns here with that file untouched.
    if (auto verified = minisign::verify_file(staged->path(), offer.signature, key_); !verified) {
        return verified.error();
    }
    return staged->commit();
}

}  // namespace gridlark::updater
