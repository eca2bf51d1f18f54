/*
 * Posts bodies to /api/open-url on the fixture's server and compares the status, the exact JSON
 * answer and the list of addresses that reached the fixture's opener. The opener replaces a real
 * launch, so a refusal shows as an unchanged list and a failed launch can be staged.
 */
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
        // One opener serves the whole table and its list keeps growing, so each case is measured
        // against the size before its own request.
        const auto before = opener->opened().size();
        const HttpReply reply = server->post("/api/open-url", c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.answer);
        const auto opened = opener->opened();
        if (c.opened.empty()) {
            EXPECT_EQ(opened.size(), before);
        } else {
            // Fatal, because back() on an empty list is undefined.
            ASSERT_EQ(opened.size(), before + 1);
            EXPECT_EQ(opened.back(), c.opened);
        }
    }
}

TEST_F(OpenUrl, LaunchFailureIsReported) {
    opener->failure = "xdg-open https://gridlark.example failed with exit status: 3";
    const HttpReply reply = server->post("/api/open-url", R"({"url": "https://gridlark.example"})");
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.body, R"({"code":"open_url","detail":"xdg-open https://gridlark.example failed with exit status: 3"})");
}

TEST_F(OpenUrl, BodyMustBeJson) {
    // The body is valid JSON here, so the content type alone causes the 415; the next request is
    // cut short and fails in parsing.
    EXPECT_EQ(server->post("/api/open-url", R"({"url": "https://a"})", "text/plain").status, 415u);
    EXPECT_EQ(server->post("/api/open-url", R"({"url": )").status, 400u);
    EXPECT_TRUE(opener->opened().empty());
}

}  // namespace
}  // namespace gridlark
