/*
 * Tests the update service from check to restart against a real HTTPS server and real minisign
 * signatures. The fixture joins a published release, a fake application handle and one shared
 * UpdateState; tests call the check and the API handlers, then compare the status JSON, the
 * installed file and the restart request. A handle has to be stored before a check or install can
 * succeed. Two tests drive their own io_context, because a successful install stays suspended
 * while it waits for the restart.
 */
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "diagnostics_capture.hpp"
#include "gridlark/updater/endpoints.hpp"
#include "gridlark/updater/update_check.hpp"
#include "release_fixture.hpp"
#include "run_coroutine.hpp"

namespace gridlark {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::Reply;

// Stands in for the running application: it hands out fixed settings and an executable path, and
// records a restart instead of performing one. The mutex guards the recorded path and the kept
// callbacks, so a test can poll while an install runs on another thread.
class FakeAppHandle : public AppHandle {
public:
    FakeAppHandle(UpdaterSettings settings, std::filesystem::path executable)
        : settings_(std::move(settings)), executable_(std::move(executable)) {}

    const UpdaterSettings& updater_settings() const override { return settings_; }
    std::filesystem::path current_executable() const override { return executable_; }
    // Records the request; with a failure set, reports it from another thread, as the shell's
    // main loop would.
    void restart(std::filesystem::path executable, std::function<void(std::string)> on_failure) override {
        std::lock_guard lock(mutex_);
        restarted_with_ = std::move(executable);
        // The thread gets its own copies of the callback and the message, so it does not depend on
        // this object once detached. `restart_failure` itself has no lock for its writers: set it
        // before the install starts.
        if (restart_failure) std::thread([on_failure, failure = *restart_failure] { on_failure(failure); }).detach();
        else pending_restarts_.push_back(std::move(on_failure));
    }

    std::optional<std::string> restart_failure;

    std::optional<std::filesystem::path> restarted_with() const {
        std::lock_guard lock(mutex_);
        return restarted_with_;
    }

private:
    UpdaterSettings settings_;
    std::filesystem::path executable_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> restarted_with_;
    std::vector<std::function<void(std::string)>> pending_restarts_;  // a process being replaced never hears back
};

// Joins the release fixture with the state under test. The base classes are constructed before
// `state`, which is why the constructor can already ask the fixture for options().
class UpdateService : public ::testing::Test, protected test::ReleaseFixture {
protected:
    UpdateService() : state(std::make_shared<UpdateState>(options())) {}

    // Replaces the handle in the shared state and returns it too, so a test can look at the
    // restart it recorded. The executable is the fixture's installed file, which a successful
    // install overwrites.
    std::shared_ptr<FakeAppHandle> store_handle(UpdaterSettings settings) {
        auto handle = std::make_shared<FakeAppHandle>(std::move(settings), installed);
        run(store_app_handle(state, handle));
        return handle;
    }
    std::shared_ptr<FakeAppHandle> store_handle() { return store_handle(settings()); }

    // Runs the check and answers the diagnostics it gave.
    std::string check() {
        // The capture has to exist before the check runs, and its text is read before it goes out
        // of scope.
        test::DiagnosticsCapture diagnostics;
        run(check_for_update(state, 0ms));
        return diagnostics.text();
    }

    // Reads the status through the API handler, so the tests compare the exact text a page would
    // receive, not the state's internals.
    std::string status_text() { return run(api_update_status(state, Request{}, RouteParams{})).body(); }

    Response install() { return run(api_update_install(state, Request{}, RouteParams{})); }

    std::shared_ptr<UpdateState> state;
};

TEST(UpdateStatusJson, SortsMembersAndKeepsANullBody) {
    const std::pair<UpdateStatus, std::string> cases[] = {
        {update_status::Idle{}, R"({"status":"Idle"})"},
        {update_status::Checking{}, R"({"status":"Checking"})"},
        {update_status::Available{"0.8.0", "Faster icons"},
         R"({"body":"Faster icons","status":"Available","version":"0.8.0"})"},
        {update_status::Available{"0.8.0", std::nullopt}, R"({"body":null,"status":"Available","version":"0.8.0"})"},
        {update_status::UpToDate{}, R"({"status":"UpToDate"})"},
        {update_status::Downloading{}, R"({"status":"Downloading"})"},
        {update_status::Ready{}, R"({"status":"Ready"})"},
        {update_status::Error{"Manifest request failed with status: 404"},
         R"({"message":"Manifest request failed with status: 404","status":"Error"})"},
    };
    // Comparing the dumped text, not parsed JSON, makes the order of members part of the test:
    // `body` comes before `status`, and `status` before `version`.
    for (const auto& [status, text] : cases) EXPECT_EQ(status_json(status).dump(), text);
}

TEST_F(UpdateService, StatusIsIdleBeforeTheCheck) {
    auto response = run(api_update_status(state, Request{}, RouteParams{}));
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(response[http::field::content_type], "application/json");
    EXPECT_EQ(response.body(), R"({"status":"Idle"})");
}

TEST_F(UpdateService, CheckWithoutAHandleIsAnError) {
    // No handle was stored. The failure shows in the status alone; nothing is written to the
    // diagnostics.
    EXPECT_EQ(check(), "");
    EXPECT_EQ(status_text(), R"({"message":"App handle not available","status":"Error"})");
}

TEST_F(UpdateService, CheckReportsAnUpdaterThatCannotBeMade) {
    auto settings = this->settings();
    settings.public_key = "not a key";
    store_handle(settings);
    // The diagnostics line carries a prefix naming the failed step, while the status holds only
    // the bare message.
    EXPECT_EQ(check(), "Failed to create updater: Invalid updater public key: not base64\n");
    EXPECT_EQ(status_text(), R"({"message":"Invalid updater public key: not base64","status":"Error"})");
}

TEST_F(UpdateService, CheckReportsAFailedCheck) {
    store_handle();
    // Served at the manifest's own path with the default reply status, so the request itself
    // succeeds and parsing is what fails.
    server.serve("/updates/update.json", Reply{.body = "<html>"});
    EXPECT_EQ(check(), "Update check failed: Invalid update manifest: not JSON\n");
    EXPECT_EQ(status_text(), R"({"message":"Invalid update manifest: not JSON","status":"Error"})");
}

TEST_F(UpdateService, CheckRecordsTheAnswer) {
    // settings() gives 0.7.0 as the current version, so a release of 0.7.0 is not newer and 0.8.0
    // is. Missing notes must come out as a null body, not as an absent member.
    const std::pair<Release, std::string> cases[] = {
        {{.version = "0.7.0"}, R"({"status":"UpToDate"})"},
        {{.version = "0.8.0", .notes = "Faster icons"},
         R"({"body":"Faster icons","status":"Available","version":"0.8.0"})"},
        {{.version = "0.8.0", .notes = std::nullopt}, R"({"body":null,"status":"Available","version":"0.8.0"})"},
    };
    store_handle();
    // The cases share one state, so each check also has to replace the result of the one before.
    for (const auto& [release, text] : cases) {
        publish(release);
        EXPECT_EQ(check(), "");
        EXPECT_EQ(status_text(), text);
    }
}

TEST_F(UpdateService, InstallWithoutAHandleFails) {
    auto response = install();
    EXPECT_EQ(response.result(), http::status::internal_server_error);
    EXPECT_EQ(response.body(), R"({"code":"unknown","detail":"App handle not available"})");
    // The refusal goes to the caller only; the status is not turned into an error.
    EXPECT_EQ(status_text(), R"({"status":"Idle"})");
}

TEST_F(UpdateService, InstallWithNothingNewerLeavesTheStatus) {
    store_handle();
    publish({.version = "0.7.0"});
    // Sets the status to UpToDate first, so the last expectation can tell that the failed install
    // left it alone.
    check();
    auto response = install();
    EXPECT_EQ(response.result(), http::status::internal_server_error);
    EXPECT_EQ(response.body(), R"({"code":"unknown","detail":"No update available"})");
    EXPECT_EQ(status_text(), R"({"status":"UpToDate"})");
}

// Whatever stops an install, nothing changed on disk and the release stays on offer, as the
// install's own check found it, so the page can offer it again.
TEST_F(UpdateService, FailedInstallGoesBackToTheOffer) {
    // Each case spoils one thing: the download's status, its length, its content or the signing
    // key. An absent reply keeps the executable that publish() serves.
    const struct {
        const char* name;
        Release release;
        std::optional<Reply> executable;
        std::string failure;
    } cases[] = {
        {"missing", {}, Reply{.status = 404}, "Download request failed with status: 404"},
        {"cut off", {}, Reply{.body = "new build", .cut_after = 3}, "Download"},
        {"tampered", {}, Reply{.body = "new build, changed"}, "The update signature does not match"},
        {"another key", {.signer = &other_key}, std::nullopt, "The update is signed with another key"},
    };
    auto handle = store_handle();
    // All cases use the same state, so this also shows that a failed install releases its claim:
    // otherwise the next one would be refused as already running.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.release);
        // Has to follow publish(), which serves the genuine executable at the same path and would
        // undo the replacement.
        if (c.executable) serve_executable(*c.executable);
        auto response = install();
        EXPECT_EQ(response.result(), http::status::internal_server_error);
        // Only part of the message is compared; for the cut-off download just its first word is
        // fixed.
        EXPECT_NE(response.body().find(c.failure), std::string::npos) << response.body();
        EXPECT_EQ(status_text(), R"({"body":"Faster icons","status":"Available","version":"0.8.0"})");
        EXPECT_EQ(test::read_file(installed), "old build");
        // A listing with the executable alone proves that no partial or temporary file stayed
        // behind.
        EXPECT_EQ(installed_folder_listing(), "gridlark\n");
    }
    EXPECT_FALSE(handle->restarted_with());
}

TEST_F(UpdateService, UnverifiedDownloadIsNeverInstalled) {
    auto handle = store_handle();
    // The manifest, the download and its signature agree with each other here; only the key
    // differs from the one in the settings.
    publish({.signer = &other_key});
    auto response = install();
    EXPECT_EQ(response.result(), http::status::internal_server_error);
    EXPECT_NE(response.body().find("The update is signed with another key"), std::string::npos) << response.body();
    EXPECT_EQ(test::read_file(installed), "old build");
    EXPECT_EQ(installed_folder_listing(), "gridlark\n");
    EXPECT_FALSE(handle->restarted_with());
}

// Installed by the package manager: the folder is not the user's to change (see main.cpp for
// root). Whether through a link from a writable folder or not, the install is refused before
// anything is downloaded, and the status keeps what the check found.
TEST_F(UpdateService, ReadOnlyInstallationIsRefusedBeforeDownloading) {
    const auto folder = installed.parent_path();
    const auto link = dir / "gridlark-link";
    std::filesystem::create_symlink(installed, link);
    // Removes write permission on the folder, which is what creating or renaming a file inside it
    // needs. The permissions of the executable do not matter for that.
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    // The message names the real folder even when the handle holds the link, so the link has to be
    // resolved before the folder is tested.
    const std::string refusal = R"({"code":"unknown","detail":"Updates come through the system's package manager: )"
                                R"(this installation's folder )" +
                                folder.string() + R"( is not writable"})";
    // Still works with the application folder locked, as releases are written to a sibling folder.
    publish({.executable = "new build"});

    for (const auto& executable : {installed, link}) {
        SCOPED_TRACE(executable);
        auto handle = std::make_shared<FakeAppHandle>(settings(), executable);
        run(store_app_handle(state, handle));
        check();

        auto response = install();
        EXPECT_EQ(response.result(), http::status::internal_server_error);
        EXPECT_EQ(response.body(), refusal);
        // The check found the folder read-only and offered nothing, so the status is still Idle,
        // although a newer release is published.
        EXPECT_EQ(status_text(), R"({"status":"Idle"})");
        EXPECT_EQ(test::read_file(installed), "old build");
        EXPECT_EQ(installed_folder_listing(), "gridlark\n");
        EXPECT_FALSE(handle->restarted_with());
    }
    // Entries cannot be deleted from a folder without write permission, so it is restored for the
    // cleanup. The loop uses EXPECT, not ASSERT, so a failed expectation still reaches this line.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
}

// Such an installation is updated by the package manager: the check asks the update server
// nothing (the release published here would be offered) and the page is offered nothing.
TEST_F(UpdateService, ReadOnlyInstallationChecksForNothing) {
    std::filesystem::permissions(installed.parent_path(), std::filesystem::perms(0555));
    store_handle();
    publish({});
    EXPECT_EQ(check(), "");
    EXPECT_EQ(status_text(), R"({"status":"Idle"})");
    // Restored for the same reason as above: the temporary folder has to be removable afterwards.
    std::filesystem::permissions(installed.parent_path(), std::filesystem::perms(0755));
}

// A restart keeps the process id, so what an install cut short by it left carries our own id.
TEST_F(UpdateService, CheckRemovesWhatAnInstallCutShortByARestartLeft) {
    store_handle();
    // The published version equals the current one, so the check has nothing to offer and the
    // cleanup is its only effect on the folder.
    publish({.version = "0.7.0"});
    // The name holds this process's id: a cleanup that spared files of its own id, taking them for
    // a running install, would leave this one.
    test::write_file(installed.parent_path() / (".gridlark." + std::to_string(::getpid()) + "-1.tmp"), "half a build");
    check();
    EXPECT_EQ(installed_folder_listing(), "gridlark\n");
}

TEST_F(UpdateService, SecondInstallIsRefusedWhileOneRuns) {
    auto handle = store_handle();
    publish({.executable = "new build"});

    boost::asio::io_context io;
    // Spawning only queues the coroutine; it advances while the loop below runs `io`. The loop
    // gives it up to 6000 turns of 10 ms, about 60 seconds.
    boost::asio::co_spawn(io, api_update_install(state, Request{}, RouteParams{}), boost::asio::detached);
    // The first one installs and waits for the restart, which never reports back.
    for (int i = 0; i < 6000 && !handle->restarted_with(); ++i) io.run_for(10ms);
    // An ASSERT, because the rest means nothing unless the first install has reached its restart.
    ASSERT_EQ(handle->restarted_with(), installed);

    // Offers something newer still, so a second install that was let through would visibly change
    // the file to "newer build".
    publish({.version = "0.9.0", .executable = "newer build"});
    // Runs apart from `io`, where the first install stays suspended and keeps its claim on the
    // state.
    auto response = install();
    EXPECT_EQ(response.result(), http::status::internal_server_error);
    EXPECT_EQ(response.body(), R"({"code":"unknown","detail":"An update is already being installed"})");
    EXPECT_EQ(test::read_file(installed), "new build");
    EXPECT_EQ(installed_folder_listing(), "gridlark\n");
    // Ready comes from the first install; the refused one must not overwrite it.
    EXPECT_EQ(status_text(), R"({"status":"Ready"})");
}

TEST_F(UpdateService, SuccessfulInstallRestartsWithoutAnswering) {
    auto handle = store_handle();
    publish({.executable = "new build"});
    check();

    boost::asio::io_context io;
    std::atomic<bool> answered = false;
    // State and flag are passed as parameters, not captured: a coroutine keeps its parameters in
    // its frame, whereas captures would vanish with the temporary lambda at the first suspension.
    boost::asio::co_spawn(
        io,
        [](std::shared_ptr<UpdateState> state, std::atomic<bool>& answered) -> boost::asio::awaitable<void> {
            co_await api_update_install(state, Request{}, RouteParams{});
            answered = true;
        }(state, answered),
        boost::asio::detached);
    // The install runs its network work on the blocking pool; wait (bounded) for the restart.
    for (int i = 0; i < 6000 && !handle->restarted_with(); ++i) io.run_for(10ms);

    EXPECT_EQ(handle->restarted_with(), installed);
    EXPECT_EQ(test::read_file(installed), "new build");
    EXPECT_EQ(status_text(), R"({"status":"Ready"})");
    // Gives a wrongly sent answer time to arrive; without these extra turns the check below could
    // pass just because the coroutine had not been resumed yet.
    io.run_for(50ms);
    EXPECT_FALSE(answered);
}

TEST_F(UpdateService, FailedRestartIsAnsweredAndServingGoesOn) {
    auto handle = store_handle();
    // Makes the fake handle call the failure callback from another thread, so the waiting install
    // has to be resumed from outside its own context.
    handle->restart_failure = "Restart failed: Exec format error";
    publish({.executable = "new build"});

    const Response response = run(api_update_install(state, Request{}, RouteParams{}), 60s);

    EXPECT_EQ(response.result(), http::status::internal_server_error);
    EXPECT_EQ(response.body(), R"({"code":"unknown","detail":"Restart failed: Exec format error"})");
    // The path is recorded before the failure is reported, so the restart counts as requested
    // although it failed.
    EXPECT_EQ(handle->restarted_with(), installed);
    EXPECT_EQ(test::read_file(installed), "new build");  // installed; it starts with the next launch
    EXPECT_EQ(status_text(), R"({"message":"Restart failed: Exec format error","status":"Error"})");
}

}  // namespace
}  // namespace gridlark
