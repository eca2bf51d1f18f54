/*
 * Runs the updater from its settings to the replaced executable, against a local HTTPS server. A
 * test usually publishes a release, creates a SelfUpdater, lets check() turn the manifest into an
 * offer and hands that offer to download_and_install(). The server's replies and the installed
 * file belong to the fixture, so a later publish() or serve() changes what the next request sees.
 * The failure tests compare the message, and those that reach a download also check that the old
 * build is still in place, alone in its folder.
 */
#include "gridlark/updater/self_updater.hpp"
#include "gridlark/updater/staged_executable.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "release_fixture.hpp"

namespace gridlark::updater {
namespace {

using test::ReleaseFixture;
using test::Reply;

class SelfUpdaterTest : public ::testing::Test, protected ReleaseFixture {
protected:
    SelfUpdater make(UpdaterSettings settings, UpdaterOptions options) {
        auto updater = SelfUpdater::create(settings, std::move(options));
        EXPECT_TRUE(updater) << (updater ? "" : updater.error().message);
        return *updater;
    }
    SelfUpdater make() { return make(settings(), options()); }

    // Checks and installs as the install request does; answers the first failure.
    Result<void> check_and_install(const SelfUpdater& updater) {
        // There are two ways to have no offer: the check failed, or it succeeded with an empty
        // optional. The second becomes the error "no offer", so a test that forgot to publish
        // something newer cannot pass as an install.
        auto offer = updater.check();
        if (!offer) return offer.error();
        if (!*offer) return fail("no offer");
        return updater.download_and_install(**offer, installed);
    }
};

TEST_F(SelfUpdaterTest, RefusesSettingsThatCannotWork) {
    // Each variant starts from working settings and breaks one field, so the message can only come
    // from that field. plain_http keeps a good endpoint in first place: one bad address anywhere
    // in the list is enough to refuse it.
    auto no_endpoint = settings();
    no_endpoint.endpoints.clear();
    auto plain_http = settings();
    plain_http.endpoints = {manifest_url(), "http://updates.example/updates/update.json"};
    auto bad_key = settings();
    bad_key.public_key = "not a key";
    auto bad_version = settings();
    bad_version.current_version = "0.7";

    const std::pair<UpdaterSettings, std::string> cases[] = {
        {no_endpoint, "No update endpoint is configured"},
        {plain_http, "The update endpoint is not an HTTPS address: http://updates.example/updates/update.json"},
        {bad_key, "Invalid updater public key: not base64"},
        {bad_version, "The current version is not a semantic version: 0.7"},
    };
    // The refusal comes from create() itself, before any request is made.
    for (const auto& [settings, message] : cases) {
        auto updater = SelfUpdater::create(settings, options());
        ASSERT_FALSE(updater) << message;
        EXPECT_EQ(updater.error().message, message);
    }
}

TEST_F(SelfUpdaterTest, ChecksTheManifest) {
    publish({.version = "0.7.0"});
    auto up_to_date = make().check();
    ASSERT_TRUE(up_to_date) << up_to_date.error().message;
    EXPECT_FALSE(up_to_date->has_value());

    // Replaces the manifest published above; the same address now announces a newer version.
    publish({.version = "0.8.0", .notes = "Faster icons"});
    auto available = make().check();
    ASSERT_TRUE(available) << available.error().message;
    ASSERT_TRUE(available->has_value());
    EXPECT_EQ((*available)->version, "0.8.0");
    EXPECT_EQ((*available)->notes, "Faster icons");
}

TEST_F(SelfUpdaterTest, TriesTheEndpointsInOrder) {
    publish({});
    // The local variable hides the fixture's function of the same name even in its own
    // initialiser, hence this->.
    auto settings = this->settings();
    // The first endpoint answers 404, so the offer can only come from the second.
    settings.endpoints = {server.url("/missing.json"), manifest_url()};
    auto offer = make(settings, options()).check();
    ASSERT_TRUE(offer) << offer.error().message;
    EXPECT_TRUE(offer->has_value());

    // Now both endpoints fail, the first with 500 and the second with 404. The error reported is
    // that of the last one tried.
    settings.endpoints = {manifest_url(), server.url("/missing.json")};
    server.serve("/updates/update.json", Reply{.status = 500, .body = "oops"});
    auto failed = make(settings, options()).check();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Manifest request failed with status: 404");
}

TEST_F(SelfUpdaterTest, FollowsOnlyHttpsRedirects) {
    publish({});
    auto settings = this->settings();
    settings.endpoints = {server.url("/moved.json")};
    server.serve("/moved.json", Reply{.status = 301, .location = manifest_url()});
    auto offer = make(settings, options()).check();
    ASSERT_TRUE(offer) << offer.error().message;
    EXPECT_TRUE(offer->has_value());

    // The path is the same as before, but the target is plain HTTP. The redirect must end the
    // request with an error instead of being followed.
    server.serve("/moved.json", Reply{.status = 301, .location = "http://127.0.0.1:9/updates/update.json"});
    offer = make(settings, options()).check();
    ASSERT_FALSE(offer);
    // Only the beginning is compared; the rest of the text describes the failed transfer and is
    // not fixed by this test.
    EXPECT_EQ(offer.error().message.rfind("Manifest request failed: ", 0), 0u) << offer.error().message;
}

TEST_F(SelfUpdaterTest, TrustsOnlyCertificatesItCanVerify) {
    publish({});
    // Without the test CA the server's certificate chains to nothing in the system store.
    auto offer = make(settings(), UpdaterOptions{}).check();
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().message.rfind("Manifest request failed: ", 0), 0u) << offer.error().message;
}

TEST_F(SelfUpdaterTest, RefusesAnOversizedManifest) {
    publish({});
    auto options = this->options();
    // The signature inside the manifest alone is longer than 64 bytes, so the limit is certain to
    // be exceeded.
    options.max_manifest_bytes = 64;
    auto offer = make(settings(), options).check();
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().message, "Manifest request failed: the response is larger than 64 bytes");
}

TEST_F(SelfUpdaterTest, InstallsAVerifiedRelease) {
    const std::string new_build(300'000, 'N');
    for (auto form : {test::MinisignKey::Form::prehashed, test::MinisignKey::Form::legacy}) {
        // Puts the old build back, so that the second round cannot pass on the file which the
        // first one installed.
        test::write_file(installed, "old build");
        publish({.executable = new_build, .form = form});

        auto installed_ok = check_and_install(make());
        ASSERT_TRUE(installed_ok) << installed_ok.error().message;
        EXPECT_EQ(test::read_file(installed), new_build);
        // The replacement has to be executable, or the application could not be started after the
        // update.
        EXPECT_EQ(std::filesystem::status(installed).permissions(), std::filesystem::perms(0755));
        // The listing names the application alone, so the download's temporary file is gone as
        // well.
        EXPECT_EQ(installed_folder_listing(), "gridlark\n");
    }
}

TEST_F(SelfUpdaterTest, ReplacesTheFileBehindASymbolicLink) {
    const auto link = dir / "gridlark-link";
    std::filesystem::create_symlink(installed, link);
    publish({});
    auto offer = make().check();
    ASSERT_TRUE(offer && offer->has_value());

    // The install is given the link, not the file. Renaming the new build over the link itself
    // would turn it into a regular file and leave the real executable old, so both are checked
    // below.
    auto installed_ok = make().download_and_install(**offer, link);
    ASSERT_TRUE(installed_ok) << installed_ok.error().message;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::read_file(installed), "new build");
}

// A download ended by a kill, or cut off when another install restarted the application, leaves
// its temporary file behind. The next install removes such files, and only those. A restart keeps
// the process id, so one under our own id that this process image is not writing was left too.
TEST_F(SelfUpdaterTest, RemovesTemporariesThatEarlierInstallsLeft) {
    const pid_t gone = ::fork();
    // _Exit skips exit handlers and the flushing of buffers that the child inherited from the test
    // process.
    if (gone == 0) std::_Exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child remains as a zombie and its id still counts as in
    // use. Only after this call does the id belong to no process.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(::getpid());

    const auto folder = installed.parent_path();
    test::write_file(folder / (".gridlark." + dead + "-1.tmp"), "partial");
    test::write_file(folder / (".gridlark." + alive + "-99.tmp"), "partial");
    // One that a live install of this process is still writing.
    auto live = updater::StagedExecutable::create_beside(installed);
    ASSERT_TRUE(live);
    // Near misses of the temporary name: no leading dot, something after ".tmp", no number after
    // the process id, and another pattern altogether. A looser match would delete files that are
    // not the updater's.
    const std::vector<std::string> others{"gridlark." + dead + "-1.tmp", ".gridlark." + dead + "-1.tmp.keep",
                                          ".gridlark." + dead + ".tmp", ".gridlark.update-a1B2c3"};
    for (const auto& other : others) test::write_file(folder / other, "not ours");

    publish({});
    auto installed_ok = check_and_install(make());
    ASSERT_TRUE(installed_ok) << installed_ok.error().message;
    EXPECT_FALSE(std::filesystem::exists(folder / (".gridlark." + dead + "-1.tmp")));
    EXPECT_FALSE(std::filesystem::exists(folder / (".gridlark." + alive + "-99.tmp")));
    // This file also carries our own process id, like the "-99" one, but `live` still holds it, so
    // it must survive the cleanup.
    EXPECT_TRUE(std::filesystem::exists(live->path()));
    for (const auto& other : others) EXPECT_TRUE(std::filesystem::exists(folder / other)) << other;
}

// Every one of these leaves the installed application and its folder exactly as they were.
TEST_F(SelfUpdaterTest, RefusesBadDownloads) {
    const std::string new_build(100'000, 'N');
    struct Case {
        const char* name;
        // Called after the good release is published, to spoil one part of it.
        std::function<void()> arrange;
        std::string message;
        bool whole_message = true;  // false: `message` is the beginning of the text
        // 256 << 20 is 268,435,456 bytes, far above the 100,000 of the test build, so the limit
        // matters only in the "too large" case.
        std::uint64_t max_download_bytes = std::uint64_t{256} << 20;
    };
    // "truncated" announces 100,000 bytes and sends 50,000, so the transfer itself fails. "short
    // but complete" announces the 50,000 it sends, so only the signature can reveal it. "tampered"
    // keeps the length and changes the last byte. "too large" sets the limit one byte below the
    // size of the build.
    const Case cases[] = {
        {"missing", [&] { serve_executable(Reply{.status = 404}); }, "Download request failed with status: 404"},
        {"truncated", [&] { serve_executable(Reply{.body = new_build, .cut_after = 50'000}); },
         "Download request failed: ", false},
        {"tampered", [&] { serve_executable(Reply{.body = new_build.substr(0, 99'999) + "X"}); },
         "The update signature does not match the downloaded file"},
        {"short but complete", [&] { serve_executable(Reply{.body = new_build.substr(0, 50'000)}); },
         "The update signature does not match the downloaded file"},
        {"other key", [&] { publish({.executable = new_build, .signer = &other_key}); },
         "The update is signed with another key (", false},
        {"too large", [] {}, "Download request failed: the response is larger than 99999 bytes", true, 99'999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This has to come before arrange(): it resets the manifest and the executable, and a case
        // that then swaps only the executable keeps the signature made for new_build.
        publish({.executable = new_build});
        c.arrange();
        auto options = this->options();
        options.max_download_bytes = c.max_download_bytes;

        auto result = check_and_install(make(settings(), options));
        ASSERT_FALSE(result);
        if (c.whole_message) {
            EXPECT_EQ(result.error().message, c.message);
        } else {
            EXPECT_EQ(result.error().message.rfind(c.message, 0), 0u) << result.error().message;
        }
        EXPECT_EQ(test::read_file(installed), "old build");
        EXPECT_EQ(installed_folder_listing(), "gridlark\n");
    }
}

TEST_F(SelfUpdaterTest, RefusesAForgedTrustedComment) {
    publish({});
    auto offer = make().check();
    ASSERT_TRUE(offer && offer->has_value());
    // A copy of a genuine offer with only the comment changed. The download still matches its
    // signature, so the refusal must come from the check of the comment.
    auto forged = **offer;
    forged.signature.trusted_comment = "gridlark 9.9.9";

    auto result = make().download_and_install(forged, installed);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The trusted comment of the update signature is not authentic");
    EXPECT_EQ(test::read_file(installed), "old build");
    EXPECT_EQ(installed_folder_listing(), "gridlark\n");
}

}  // namespace
}  // namespace gridlark::updater
