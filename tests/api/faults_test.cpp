/*
 * Makes chosen steps of the device conversation stall, break off or answer wrongly, and checks
 * that the request fails within its deadline and that later requests work again. A test sets a
 * fault on a phone or on the daemon, sends the request that runs into it, clears the fault and
 * asks again without replugging. The second half matters as much as the first: a lock or a broken
 * connection left over from the failure would show up there.
 */
#include "device_fixture.hpp"

namespace gridlark {
namespace {

using json = nlohmann::json;

// Short deadlines for the steps that are made to stall here.
class DeviceFaults : public DeviceApiTest {
protected:
    // The fixture's SetUp calls this when it builds the AppState, so the shorter times hold for
    // the whole test. Only icon_state and icon change; the other steps keep the values of
    // test_deadlines().
    DeviceDeadlines deadlines() const override {
        using namespace std::chrono_literals;
        auto short_ones = test_deadlines();
        short_ones.icon_state = 1500ms;
        short_ones.icon = 1500ms;
        return short_ones;
    }
};

TEST_F(DeviceFaults, LayoutReadFailsThenTheNextReadWorks) {
    using sim::FaultKind;
    using sim::FaultPoint;
    struct Case {
        const char* name;
        sim::Fault fault;
        std::string code;
        std::string detail;
    };
    // The code tells how far the read came: faults while the service is being started or its
    // handshake is made give device_comm, faults in the icon state reply itself give layout_read.
    const Case cases[] = {
        {"stall", sim::Fault::of(FaultPoint::GetIconState, FaultKind::Stall), "layout_read", "device socket io failed"},
        {"cut off", sim::Fault::of(FaultPoint::GetIconState, FaultKind::CutOff), "layout_read", "device socket io failed"},
        {"garbage", sim::Fault::of(FaultPoint::GetIconState, FaultKind::Garbage), "layout_read", "io on plist"},
        {"huge length", sim::Fault::of(FaultPoint::GetIconState, FaultKind::HugeLength), "layout_read", ""},
        {"error reply", sim::Fault::error(FaultPoint::GetIconState, "InternalError"), "layout_read",
         "unexpected response from device: device returned error in icon state response"},
        {"stalled service start", sim::Fault::of(FaultPoint::StartService, FaultKind::Stall), "device_comm",
         "Failed to connect to SpringBoard: device socket io failed"},
        {"wrong certificate", sim::Fault::of(FaultPoint::ServiceHandshake, FaultKind::WrongCertificate), "device_comm", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = plug_trusted();
        simulator.set_fault(id, c.fault);
        const HttpReply failed = server->get("/api/layout");
        EXPECT_EQ(failed.status, 500u);
        EXPECT_EQ(failed.json()["code"], c.code);
        // An empty detail marks a row whose message is not pinned down; its status and code are
        // still checked.
        if (!c.detail.empty()) {
            EXPECT_EQ(failed.json()["detail"], c.detail);
        }

        simulator.clear_faults(id);
        // Recovery takes the usual order, status check and then layout, with the same phone still
        // plugged.
        EXPECT_EQ(server->get("/api/device").json()["trusted"], true);
        EXPECT_EQ(server->get("/api/layout").status, 200u);
        simulator.remove_phone(id);
    }
}

TEST_F(DeviceFaults, StalledDaemonCountsAsNoPhone) {
    plug();
    simulator.set_daemon_fault(sim::Fault::of(sim::FaultPoint::ListDevices, sim::FaultKind::Stall));
    EXPECT_EQ(server->get("/api/device").body, R"({"connected":false,"trusted":false})");
    simulator.clear_daemon_faults();
    EXPECT_EQ(server->get("/api/device").json()["connected"], true);
}

TEST_F(DeviceFaults, StalledApplyFailsAndFreesTheLayout) {
    const auto id = plug_trusted();
    ASSERT_EQ(server->get("/api/layout").status, 200u);
    simulator.set_fault(id, sim::Fault::of(sim::FaultPoint::StartService, sim::FaultKind::Stall));
    // This apply gives up at the stalled service start. If it kept hold of the layout, the second
    // apply could not answer 200.
    EXPECT_EQ(server->post("/api/layout/apply", R"({"raw": []})").json()["code"], "device_comm");
    simulator.clear_faults(id);
    EXPECT_EQ(server->post("/api/layout/apply", R"({"raw": []})").status, 200u);
}

TEST_F(DeviceFaults, StalledIconReleasesTheBatchLocks) {
    const auto id = plug_trusted();
    ASSERT_EQ(server->get("/api/layout").status, 200u);
    simulator.set_fault(id, sim::Fault::of(sim::FaultPoint::GetIconPNGData, sim::FaultKind::Stall));

    const HttpReply batch = server->get("/api/icons/batch");
    // An icon that cannot be fetched is left out and does not fail the batch, so even a batch with
    // no icons at all answers 200.
    EXPECT_EQ(batch.status, 200u);
    EXPECT_EQ(batch.body, "{}");

    // Both locks are free again: a layout read stores its result, an icon request reaches the cache.
    simulator.clear_faults(id);
    EXPECT_EQ(server->get("/api/layout").status, 200u);
    EXPECT_EQ(server->get("/api/icon/com.apple.mobilenotes").status, 200u);
    // The full count shows that the stall did not mark any icon as missing for good.
    EXPECT_EQ(server->get("/api/icons/batch").json().size(), sim::small_layout().icons.size());
}

}  // namespace
}  // namespace gridlark
