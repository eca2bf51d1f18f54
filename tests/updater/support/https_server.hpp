#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "test_ca.hpp"

namespace gridlark::test {

struct Reply {
    unsigned status = 200;
    std::string body = {};
    // Announce the whole body but send only this many bytes, then close the connection.
    std::optional<std::size_t> cut_after = std::nullopt;
    std::string location = {};  // sent as the Location header when not empty
};

// An HTTPS server on 127.0.0.1 and an ephemeral port, on a thread of its own, answering GET
// requests from a table of paths (404 for the rest).
class HttpsServer {
public:
    explicit HttpsServer(const TestCertificates& certificates);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    void serve(const std::string& path, Reply reply);
    std::string url(const std::string& path) const;

private:
    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> answer(boost::asio::ip::tcp::socket socket);
    Reply reply_for(const std::string& path);

    boost::asio::io_context io_;
    boost::asio::ssl::context tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::thread thread_;
};

}  // namespace gridlark::test
