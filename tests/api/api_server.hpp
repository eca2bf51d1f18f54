#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "gridlark/device/app_state.hpp"
#include "gridlark/http/responses.hpp"
#include "test_server.hpp"

namespace gridlark {

struct HttpReply {
    unsigned status = 0;
    std::string content_type;
    std::string body;
    std::string etag;

    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// The application's whole HTTP surface on a free loopback port, served by two threads, with a
// client that speaks to it through a real socket.
class ApiServer {
public:
    explicit ApiServer(std::shared_ptr<AppState> app);

    HttpReply get(const std::string& target) const;
    HttpReply post(const std::string& target, const std::string& body,
                   const std::string& content_type = "application/json") const;

    std::uint16_t port() const { return server_.port(); }
    std::string authorization() const { return "Bearer " + token_; }

private:
    HttpReply send(http::verb method, const std::string& target, const std::string& body, const std::string& content_type) const;

    std::string token_ = std::string(64, 'a');
    test::TestServer server_;  // after the token it is built with
};

}  // namespace gridlark
