#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api_server.hpp"
#include "gridlark/device/app_state.hpp"
#include "gridlark/plist_json.hpp"
#include "run_coroutine.hpp"
#include "simulator/phone_simulator.hpp"
#include "temp_dir.hpp"

namespace gridlark {

// Records the addresses it is asked to open and opens none.
class StubOpener final : public UrlOpener {
public:
    boost::asio::awaitable<std::optional<std::string>> open(std::string url) const override {
        std::lock_guard lock(mutex_);
        opened_.push_back(std::move(url));
        co_return failure;
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    std::optional<std::string> failure;

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> opened_;
};

// A simulated phone, described one property at a time.
struct Phone {
    sim::PhoneSpec spec;

    Phone& udid(std::string value) { spec.udid = std::move(value); return *this; }
    Phone& name(plist::Value value) { spec.device_name = std::move(value); return *this; }
    Phone& untrusted() { spec.trusted = false; return *this; }
    Phone& on_network() {
        spec.connection_type = "Network";
        spec.network_address = sim::ipv4_address(10, 0, 0, 2);
        return *this;
    }
    Phone& icon_state(plist::Value value) { spec.icon_state = std::move(value); return *this; }
    operator sim::PhoneSpec() const { return spec; }
};

// A copy of a locked state field, taken from a test thread.
template <class T>
T sync_read(AsyncRwLock<T>& lock) {
    return test::run([&]() -> boost::asio::awaitable<T> { co_return *co_await lock.read(); }());
}

// Short enough that a stalled step fails quickly, long enough for a loaded test machine.
inline DeviceDeadlines test_deadlines() {
    using namespace std::chrono_literals;
    return DeviceDeadlines{.daemon = 3s, .connect = 6s, .request = 3s, .icon_state = 4s, .icon = 3s};
}

// The app's HTTP API against a simulated usbmuxd daemon, with its data in a temporary folder.
class DeviceApiTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulator.start(socket_path()));
        app = std::make_shared<AppState>(dir.path() / "data", socket_path(), deadlines(), url_opener());
        server = std::make_unique<ApiServer>(app);
    }
    void TearDown() override {
        server.reset();
        simulator.stop();
    }

    virtual DeviceDeadlines deadlines() const { return test_deadlines(); }
    virtual std::shared_ptr<const UrlOpener> url_opener() const { return opener; }
    std::filesystem::path socket_path() const { return dir.path() / "usbmuxd.sock"; }
    std::filesystem::path backups() const { return dir.path() / "data" / "backups"; }

    std::uint32_t plug(sim::PhoneSpec spec = {}) {
        auto id = simulator.add_phone(std::move(spec));
        EXPECT_TRUE(id) << (id ? "" : id.error().message);
        return id ? *id : 0;
    }
    // Plugs a phone and lets a status check find it trusted, as the page does before reading.
    std::uint32_t plug_trusted(sim::PhoneSpec spec = {}) {
        const std::uint32_t id = plug(std::move(spec));
        EXPECT_EQ(server->get("/api/device").json().value("trusted", false), true);
        return id;
    }

    // The phone answers nothing to setIconState: wait until it has read the request.
    std::optional<plist::Value> received_icon_state(std::uint32_t id) {
        for (int i = 0; i < 100; ++i) {
            if (auto state = simulator.activity(id).last_icon_state) return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    // Whether the phone holds `raw` once it has read the last setIconState sent to it.
    bool comes_to_hold(std::uint32_t id, const nlohmann::json& raw) {
        for (int i = 0; i < 100; ++i) {
            if (plist_to_json(simulator.icon_state(id)) == raw) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static std::set<std::string> file_names(const std::filesystem::path& folder) {
        std::set<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            names.insert(it->path().filename().string());
        return names;
    }
    // The names in `folder`, each cut at its first "-2" (the date), e.g. "read", "pre-push".
    static std::multiset<std::string> backup_tags(const std::filesystem::path& folder) {
        std::multiset<std::string> tags;
        for (const auto& name : file_names(folder)) tags.insert(name.substr(0, name.find("-2")));
        return tags;
    }

    test::TempDir dir;
    sim::PhoneSimulator simulator;
    std::shared_ptr<StubOpener> opener = std::make_shared<StubOpener>();
    std::shared_ptr<AppState> app;
    std::unique_ptr<ApiServer> server;
};

}  // namespace gridlark
