// Talks to Debian's usbmuxd daemon, the peer of the library in production, started here without
// any phone attached. The daemon always listens on /var/run/usbmuxd, so CTest serialises this suite
// under the resource lock "usbmuxd".
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_coroutine.hpp"
#include "wirrow/services/lockdown.hpp"
#include "wirrow/usbmuxd.hpp"

// POSIX leaves it to the program to declare this variable. It is passed on below so that the
// daemon inherits the environment of the test.
extern char** environ;

namespace {

namespace asio = boost::asio;
using wirrow::ErrorKind;
using wirrow::Result;
using wirrow::UsbmuxdConnection;
using gridlark::test::run;

constexpr const char* daemon_path = "/usr/sbin/usbmuxd";
constexpr const char* daemon_pid_file = "/var/run/usbmuxd.pid";

// Tries a real connection, because a socket file left by a dead daemon still exists but refuses to
// connect. The error_code overload turns such a failure into false instead of an exception, and
// the probe's socket closes on return.
bool daemon_socket_answers() {
    asio::io_context context;
    asio::local::stream_protocol::socket socket(context);
    boost::system::error_code error;
    socket.connect(asio::local::stream_protocol::endpoint(wirrow::default_usbmuxd_socket_path), error);
    return !error;
}

// Starts a daemon for each test and stops it afterwards. Whatever prevents the start leads to a
// skip, not a failure, so the suite can run on machines without root or without usbmuxd.
class RealUsbmuxd : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "starting usbmuxd needs root";
        if (!std::filesystem::exists(daemon_path)) GTEST_SKIP() << daemon_path << " is not installed";
        // Must come before the spawn, since a daemon that already answers belongs to the system
        // and its socket must not be disturbed.
        if (daemon_socket_answers()) GTEST_SKIP() << "a usbmuxd daemon is running already; leaving it alone";
        // Noted before the daemon starts; afterwards there would be no telling which files were
        // there already and must be kept.
        socket_existed_ = std::filesystem::exists(wirrow::default_usbmuxd_socket_path);
        pid_file_existed_ = std::filesystem::exists(daemon_pid_file);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // With -f the daemon stays in the foreground and does not fork away, so pid_ remains the
        // process to wait for and to signal.
        char* argv[] = {const_cast<char*>("usbmuxd"), const_cast<char*>("-f"), const_cast<char*>("-U"),
                        const_cast<char*>("root"), nullptr};
        const int spawned = posix_spawn(&pid_, daemon_path, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number directly and does not report it through errno. The
        // pid is then not meaningful, so it is reset before TearDown looks at it.
        if (spawned != 0) {
            pid_ = -1;
            GTEST_SKIP() << "cannot start usbmuxd: " << std::strerror(spawned);
        }

        // Polls up to 100 times with 50 ms between attempts, which gives the 5 seconds named in
        // the skip message.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (daemon_socket_answers()) return;
            int status = 0;
            // With WNOHANG the call returns 0 while the daemon runs and its pid once it has
            // exited. That also reaps it, so pid_ is cleared to keep TearDown from signalling a
            // number the system may have reused.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                GTEST_SKIP() << "usbmuxd exited at start (status " << status << ")";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Here pid_ is still set, so TearDown stops the slow daemon.
        GTEST_SKIP() << "usbmuxd did not open its socket within 5 seconds";
    }

    // Googletest runs this even when SetUp has skipped, so it has to cope with any point at which
    // SetUp may have left.
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waits until the daemon is gone before its files are removed, so it cannot interfere
            // with the cleanup or with the next test's start.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ignored;
        // The daemon leaves its socket and pid file behind.
        if (!socket_existed_) std::filesystem::remove(wirrow::default_usbmuxd_socket_path, ignored);
        if (!pid_file_existed_) std::filesystem::remove(daemon_pid_file, ignored);
    }

    // These defaults make TearDown do nothing: there is no process to stop, and both files are
    // treated as belonging to someone else until SetUp has looked.
    pid_t pid_ = -1;
    bool socket_existed_ = true;
    bool pid_file_existed_ = true;
};

TEST_F(RealUsbmuxd, ListsNoDevices) {
    auto devices = run([]() -> asio::awaitable<Result<std::vector<wirrow::UsbmuxdDevice>>> {
        auto connection = co_await UsbmuxdConnection::connect_default();
        if (!connection) co_return connection.error();
        co_return co_await connection->get_devices();
    }());
    ASSERT_TRUE(devices) << devices.error().debug_string();
    EXPECT_TRUE(devices->empty());
}

TEST_F(RealUsbmuxd, UnknownDeviceHasNoPairRecord) {
    auto reply = run([]() -> asio::awaitable<Result<plist::Dictionary>> {
        auto connection = co_await UsbmuxdConnection::connect_default();
        if (!connection) co_return connection.error();
        // Sends the request by hand first, to record what the daemon itself answers for a device
        // it does not know. The provider call further down then shows how the library reports the
        // same situation.
        const plist::Dictionary request{{"MessageType", "ReadPairRecord"}, {"PairRecordID", "00000000-0000000000000000"}};
        if (auto sent = co_await connection->write_plist(request); !sent) co_return sent.error();
        co_return co_await connection->read_plist();
    }());
    ASSERT_TRUE(reply) << reply.error().debug_string();
    EXPECT_EQ(*reply->find("MessageType"), plist::Value("Result"));
    EXPECT_EQ(*reply->find("Number"), plist::Value(2));

    const wirrow::UsbmuxdProvider provider(wirrow::UsbmuxdAddr(), 0, "00000000-0000000000000000", 1, "wirrow-tests");
    auto file = run([](wirrow::UsbmuxdProvider provider) -> asio::awaitable<Result<wirrow::PairingFile>> {
        co_return co_await provider.get_pairing_file();
    }(provider));
    ASSERT_FALSE(file);
    // The daemon's reply carries no record data, so the caller sees an unexpected response that
    // names the missing field.
    EXPECT_EQ(file.error().message(), "unexpected response from device: missing PairRecordData in pair record response");
}

TEST_F(RealUsbmuxd, ConnectToUnknownDeviceIsBadDevice) {
    // No phone is attached, so device id 4242 is unknown to the daemon. Its refusal must arrive as
    // the specific BadDevice value inside a UsbmuxdConnect error, not as a general socket failure.
    const wirrow::UsbmuxdProvider provider(wirrow::UsbmuxdAddr(), 0, "00000000-0000000000000000", 4242, "wirrow-tests");
    auto connection = run([](wirrow::UsbmuxdProvider provider) -> asio::awaitable<Result<void>> {
        auto connection = co_await provider.connect(wirrow::lockdown_port);
        if (!connection) co_return connection.error();
        co_return Result<void>{};  // dropped here, before run()'s io_context ends
    }(provider));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind(), ErrorKind::UsbmuxdConnect);
    EXPECT_EQ(std::get<wirrow::UsbmuxdConnectError>(connection.error().payload()), wirrow::UsbmuxdConnectError::BadDevice);
}

}  // namespace
