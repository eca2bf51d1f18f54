/*
 * Posts JSON bodies to the open-url endpoint and compares the reply with what an opener really
 * received. The first group of tests uses the fixture's recording opener, whose list of addresses
 * they read and whose failure text they set. The second group swaps in the system opener and
 * steers it through shell scripts named xdg-open. Those scripts append to a file in the test's
 * directory, so a launch is counted from outside the server. For that to work the script and the
 * changed PATH have to be in place before the base fixture is set up.
 */
#include <cstdlib>
#include <fstream>

#include "device_fixture.hpp"

namespace gridlark {
namespace {

using OpenUrl = DeviceApiTest;

TEST_F(OpenUrl, OpensOnlyWebAndMailAddresses) {
    const std::string refused = R"({"code":"open_url","detail":"Only http, https, and mailto URLs are allowed"})";
    const std::string missing = R"({"code":"open_url","detail":"Missing 'url' field"})";
    struct Case {
        std::string body;
        unsigned status;
        std::string answer;
        std::string opened;  // what reached the opener, if anything
    };
    // The javascript case needs the raw string delimiter x, because its text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    const Case cases[] = {
        {R"({"url": "https://gridlark.example/help?a=1"})", 200, R"({"ok":true})", "https://gridlark.example/help?a=1"},
        {R"({"url": "http://"})", 200, R"({"ok":true})", "http://"},
        {R"({"url": "mailto:help@gridlark.example?subject=Hi&body=There", "x": 1})", 200, R"({"ok":true})",
         "mailto:help@gridlark.example?subject=Hi&body=There"},
        {R"({"url": "https:/"})", 400, refused, ""},
        {R"({"url": "HTTP://gridlark.example"})", 400, refused, ""},
        {R"x({"url": "javascript:alert(1)"})x", 400, refused, ""},
        {R"({"url": "file:///etc/passwd"})", 400, refused, ""},
        {R"({"url": " https://gridlark.example"})", 400, refused, ""},
        {R"({"url": "https://a\u0000b"})", 400, refused, ""},
        {R"({"url": "-h"})", 400, refused, ""},
        {R"({"url": 5})", 400, missing, ""},
        {R"({"link": "https://gridlark.example"})", 400, missing, ""},
        {R"(["https://gridlark.example"])", 400, missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The opener's list keeps growing over the cases, so each case compares with the length
        // just before its own request.
        const auto before = opener->opened().size();
        const HttpReply reply = server->post("/api/open-url", c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.answer);
        const auto opened = opener->opened();
        // An empty address means refused: then the error reply is not enough, the list must also
        // be unchanged.
        if (c.opened.empty()) {
            EXPECT_EQ(opened.size(), before);
        } else {
            // This must be an assertion that stops the test, since back() on an empty list is
            // undefined.
            ASSERT_EQ(opened.size(), before + 1);
            EXPECT_EQ(opened.back(), c.opened);
        }
    }
}

TEST_F(OpenUrl, LaunchFailureIsReported) {
    // With this text set the opener fails, and the endpoint must pass the text on word for word as
    // the detail of a 500.
    opener->failure = "xdg-open https://gridlark.example failed with exit status: 3";
    const HttpReply reply = server->post("/api/open-url", R"({"url": "https://gridlark.example"})");
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.body, R"({"code":"open_url","detail":"xdg-open https://gridlark.example failed with exit status: 3"})");
}

TEST_F(OpenUrl, BodyMustBeJson) {
    // The body here would be accepted as JSON, so the 415 comes from the content type alone. The
    // next request is cut off in the middle and fails in parsing instead.
    EXPECT_EQ(server->post("/api/open-url", R"({"url": "https://a"})", "text/plain").status, 415u);
    EXPECT_EQ(server->post("/api/open-url", R"({"url": )").status, 400u);
    EXPECT_TRUE(opener->opened().empty());
}

}  // namespace
}  // namespace gridlark

namespace gridlark {
namespace {

// The system opener with stand-in launchers named xdg-open, put first on PATH. The one that stays
// in the foreground (as xdg-open does on some desktops, until the browser closes) ends by itself
// after a few seconds.
class OpenUrlLauncher : public DeviceApiTest {
protected:
    // The directory must exist before the script is written into it, and PATH is changed before
    // the base SetUp so that whatever that starts already finds the script first.
    void SetUp() override {
        std::filesystem::create_directories(dir / "bin");
        use_launcher("exit 0");
        // Copied into a string at once, because the pointer from getenv may no longer hold the old
        // value after setenv.
        saved_path_ = std::getenv("PATH");
        ::setenv("PATH", ((dir / "bin").string() + ":" + saved_path_).c_str(), 1);
        DeviceApiTest::SetUp();
    }
    // The reverse of SetUp: the base fixture is taken down while PATH still leads to the script.
    void TearDown() override {
        DeviceApiTest::TearDown();
        ::setenv("PATH", saved_path_.c_str(), 1);
    }
    std::shared_ptr<const UrlOpener> url_opener() const override { return system_url_opener(); }

    // The launcher notes each address it gets, then runs `then`.
    void use_launcher(const std::string& then) {
        const auto script = dir / "bin" / "xdg-open";
        // Appending with >> keeps the notes of earlier launches when the script is replaced. The
        // note is written before `then` runs, so a launch counts even if it fails or stays.
        test::write_file(script, "#!/bin/sh\necho \"$1\" >> '" + (dir / "opened").string() + "'\n" + then + "\n");
        // Without the execute bit the script could not be launched.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // One line is one launch. If nothing was launched the file does not exist, no line can be read
    // and the count is 0.
    int launches() const {
        std::ifstream opened(dir / "opened");
        int lines = 0;
        for (std::string line; std::getline(opened, line);) ++lines;
        return lines;
    }
    // Sends without waiting for the answer, so that several opens can be under way together. The
    // caller keeps the connection and receives from it later.
    std::unique_ptr<test::Connection> send_open(std::chrono::seconds patience) {
        auto connection = std::make_unique<test::Connection>(server->port(), patience);
        Request request = test::make_request(http::verb::post, "/api/open-url", server->authorization());
        request.set(http::field::content_type, "application/json");
        request.body() = R"({"url": "https://gridlark.example"})";
        connection->send(request);
        return connection;
    }

private:
    std::string saved_path_;
};

TEST_F(OpenUrlLauncher, AnswersWithTheLaunchersOutcome) {
    // In the last case $$ is the shell's own process id: the script kills itself, so the opener
    // sees a signal and not an exit status.
    const std::pair<std::string, std::string> cases[] = {
        {"exit 0", R"({"ok":true})"},
        {"exit 3", R"({"code":"open_url","detail":"xdg-open https://gridlark.example failed with exit status: 3"})"},
        {"kill -9 $$", R"({"code":"open_url","detail":"xdg-open https://gridlark.example failed with killed by signal 9"})"},
    };
    for (const auto& [then, answer] : cases) {
        SCOPED_TRACE(then);
        use_launcher(then);
        EXPECT_EQ(server->post("/api/open-url", R"({"url": "https://gridlark.example"})").body, answer);
    }
    std::filesystem::remove(dir / "bin" / "xdg-open");
    EXPECT_EQ(server->post("/api/open-url", R"({"url": "https://gridlark.example"})").status, 500u);
}

TEST_F(OpenUrlLauncher, ALauncherThatStaysHoldsUpNothingElse) {
    // With exec the sleep takes the place of the shell, so the launched process itself is what
    // stays. Its 6 seconds lie between the 2 seconds allowed for the backup request and the 15
    // allowed for an open.
    use_launcher("exec sleep 6");
    // More opens at once than the pool for blocking work has threads.
    std::vector<std::unique_ptr<test::Connection>> opens;
    for (int i = 0; i < 12; ++i) opens.push_back(send_open(std::chrono::seconds{15}));

    // Backups need that pool: they are answered at once all the same.
    test::Connection backups{server->port(), std::chrono::seconds{2}};
    backups.send(test::make_request(http::verb::get, "/api/backups", server->authorization()));
    const auto listed = backups.receive();
    ASSERT_TRUE(listed.has_value()) << "a backup request waited on the launchers";
    EXPECT_EQ(listed->result(), http::status::ok);

    // Every open is answered within a few seconds: launched, or refused beyond the bound.
    int launched = 0;
    for (auto& open : opens) {
        const auto answer = open->receive();
        ASSERT_TRUE(answer.has_value()) << "an open was never answered";
        if (answer->result() == http::status::ok) ++launched;
        else EXPECT_EQ(answer->body(), R"({"code":"open_url","detail":"too many addresses are being opened at once"})");
    }
    // Of the 12 opens 4 are launched and 8 refused. The count from the script's file shows that no
    // refused open started a launcher.
    EXPECT_EQ(launched, 4);
    EXPECT_EQ(launches(), 4);
}

}  // namespace
}  // namespace gridlark
