/*
 * Builds a small release setup in a temporary folder and serves it over HTTPS. Publishing writes
 * the executable to disk, signs that file, and serves a manifest carrying the signature next to
 * the same bytes. Settings and options then point an updater at this server, its public key and
 * its CA. A later publish replaces the earlier release, because the URL paths stay the same.
 */
#include "release_fixture.hpp"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

namespace gridlark::test {

namespace {

std::filesystem::path make_installed_app(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto executable = folder / "gridlark";
    write_file(executable, "old build");
    std::filesystem::permissions(executable, std::filesystem::perms(0755));
    return executable;
}

}  // namespace

// Members are initialized in the order the class declares them: `dir` has to exist before the
// certificates and keys are written into it, and the certificates before the server that uses
// them.
ReleaseFixture::ReleaseFixture()
    : certificates(make_test_certificates(dir.path())),
      server(certificates),
      release_key(dir.path(), "release"),
      other_key(dir.path(), "other"),
      installed(make_installed_app(dir / "app")) {
    std::filesystem::create_directories(dir / "releases");
}

UpdaterSettings ReleaseFixture::settings() const {
    return UpdaterSettings{{manifest_url()}, release_key.public_key_setting(), "0.7.0"};
}

updater::UpdaterOptions ReleaseFixture::options() const {
    updater::UpdaterOptions options;
    options.https.ca_file = certificates.ca_file;
    return options;
}

void ReleaseFixture::publish(const Release& release) {
    const auto file = dir / "releases" / "gridlark";
    write_file(file, release.executable);
    // A null signer selects the release key. Signing with another key still yields a well-formed
    // signature, just not one matching the key in settings().
    const auto& signer = release.signer ? *release.signer : release_key;
    const auto signature = signer.sign(file, release.form, "gridlark " + release.version);

    nlohmann::json manifest{
        {"version", release.version},
        {"pub_date", "2026-05-01T12:00:00Z"},
        {"platforms",
         {{updater::current_platform(), {{"url", server.url(executable_path)}, {"signature", signature}}}}},
    };
    // Without notes the member is left out of the manifest altogether, not written as null.
    if (release.notes) manifest["notes"] = *release.notes;
    server.serve("/updates/update.json", Reply{.body = manifest.dump(2)});
    server.serve(executable_path, Reply{.body = release.executable});
}

void ReleaseFixture::serve_executable(Reply reply) { server.serve(executable_path, std::move(reply)); }

std::string ReleaseFixture::installed_folder_listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(installed.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so sorting makes the listing comparable with a
    // fixed string.
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names) listing += name + "\n";
    return listing;
}

}  // namespace gridlark::test
