/*
 * Checks the layout changes a phone makes by itself, first as plain calls and then through a
 * running simulator. The table test runs change_layout on small hand-built layouts and compares
 * the whole result. The PhoneChangingByItself tests go through lockdown to a SpringBoard
 * connection and check when such a change becomes visible: after a read, or at once on a write.
 * They work out the expected layout with change_layout itself, so they rely on the table test for
 * what a change does.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "simulator/layout_changes.hpp"
#include "test_client.hpp"

namespace sim::test {
namespace {

// Only the identifier is set, which is enough to find the app and keeps the expected layouts
// short.
plist::Value app(const char* id) { return plist::Dictionary{{"bundleIdentifier", id}}; }
plist::Value widget(const char* size) { return plist::Dictionary{{"containerBundleIdentifier", "w"}, {"gridSize", size}}; }
// Holds one app of its own, so the cases can show that apps inside folders are left alone.
plist::Value folder() { return plist::Dictionary{{"displayName", "F"}, {"iconLists", plist::Array{plist::Array{app("in")}}}, {"listType", "folder"}}; }

// Dock a; page 1: small widget, b, c; page 2: d, folder, medium widget.
plist::Value home() {
    return plist::Array{plist::Array{app("a")}, plist::Array{widget("small"), app("b"), app("c")},
                        plist::Array{app("d"), folder(), widget("medium")}};
}

// Cases come as a layout before and after. Several expect no difference, because the change finds
// nothing it may touch: no app outside dock and folders, a widget alone on its page, a single page
// to swap, or a layout that is no list.
TEST(LayoutChanges, EachChangeAsThePhoneWouldMakeIt) {
    struct Case {
        LayoutChange change;
        plist::Value before;
        plist::Value after;
    };
    plist::Value full_page = plist::Array{};
    // 24 apps make a full page, so the new app has to open another. The ids may repeat, since only
    // their number counts here.
    for (int i = 0; i < 24; ++i) full_page.get_if<plist::Array>()->push_back(app("x"));
    // The 7 in the identifier and the name is the number passed to change_layout below.
    const plist::Value installed = plist::Dictionary{{"bundleIdentifier", "com.gridlark.sim.newapp7"},
                                                     {"bundleVersion", "1"},
                                                     {"displayIdentifier", "com.gridlark.sim.newapp7"},
                                                     {"displayName", "New App 7"}};
    const Case cases[] = {
        {LayoutChange::AppInstalled, home(),
         plist::Array{plist::Array{app("a")}, plist::Array{widget("small"), app("b"), app("c")},
                      plist::Array{app("d"), folder(), widget("medium"), installed}}},
        {LayoutChange::AppInstalled, plist::Array{plist::Array{}, full_page},
         plist::Array{plist::Array{}, full_page, plist::Array{installed}}},
        {LayoutChange::AppInstalled, plist::Array{plist::Array{}}, plist::Array{plist::Array{}, plist::Array{installed}}},
        {LayoutChange::AppDeleted, home(),
         plist::Array{plist::Array{app("a")}, plist::Array{widget("small"), app("b"), app("c")},
                      plist::Array{folder(), widget("medium")}}},
        {LayoutChange::AppDeleted, plist::Array{plist::Array{app("a")}, plist::Array{folder()}},
         plist::Array{plist::Array{app("a")}, plist::Array{folder()}}},
        {LayoutChange::AppMoved, home(),
         plist::Array{plist::Array{app("a")}, plist::Array{widget("small"), app("c")},
                      plist::Array{app("d"), folder(), widget("medium"), app("b")}}},
        {LayoutChange::WidgetDropped, home(),
         plist::Array{plist::Array{app("a")}, plist::Array{app("b"), app("c")}, plist::Array{app("d"), folder(), widget("medium")}}},
        {LayoutChange::WidgetDropped, plist::Array{plist::Array{widget("small")}}, plist::Array{plist::Array{widget("small")}}},
        {LayoutChange::AppMoved, plist::Dictionary{{"not", "a list"}}, plist::Dictionary{{"not", "a list"}}},
        {LayoutChange::AppRenamed, home(),
         plist::Array{plist::Array{app("a")},
                      plist::Array{widget("small"), plist::Dictionary{{"bundleIdentifier", "b"}, {"displayName", "App 2"}}, app("c")},
                      plist::Array{app("d"), folder(), widget("medium")}}},
        {LayoutChange::FolderRenamed, home(),
         plist::Array{plist::Array{app("a")}, plist::Array{widget("small"), app("b"), app("c")},
                      plist::Array{app("d"),
                                   plist::Dictionary{{"displayName", "Renamed"}, {"iconLists", plist::Array{plist::Array{app("in")}}},
                                                     {"listType", "folder"}},
                                   widget("medium")}}},
        {LayoutChange::PagesSwapped, home(),
         plist::Array{plist::Array{app("a")}, plist::Array{app("d"), folder(), widget("medium")},
                      plist::Array{widget("small"), app("b"), app("c")}}},
        {LayoutChange::PagesSwapped, plist::Array{plist::Array{}, plist::Array{app("b")}},
         plist::Array{plist::Array{}, plist::Array{app("b")}}},
    };
    for (const auto& c : cases) {
        // Names a failing case by the number of its enum value, so cases with the same change
        // share a trace.
        SCOPED_TRACE(static_cast<int>(c.change));
        // change_layout works in place and the cases are const, hence the copy.
        plist::Value layout = c.before;
        std::map<std::string, plist::Data> icons;
        change_layout(layout, icons, c.change, 7);
        EXPECT_EQ(layout, c.after);
        // Starting from an empty map, only an installed app brings an icon with it.
        EXPECT_EQ(icons.size(), c.change == LayoutChange::AppInstalled ? 1u : 0u);
    }
    EXPECT_EQ(layout_change_named("widget-dropped"), LayoutChange::WidgetDropped);
    EXPECT_EQ(layout_change_named("pages-swapped"), LayoutChange::PagesSwapped);
    // The beginning of a name is not enough; it has to match in full.
    EXPECT_EQ(layout_change_named("app"), std::nullopt);
}

// Keeps the id of the phone that springboard() added, so a test can ask for its activity
// afterwards.
class PhoneChangingByItself : public SimulatorTest {
protected:
    // A SpringBoard connection the way the host makes one, on the plain (TLS-less) service.
    std::unique_ptr<TestClient> springboard(PhoneSpec spec) {
        // Affects the service connection only; the lockdown connection below still switches to
        // TLS.
        spec.springboard_tls = false;
        id_ = simulator_.add_phone(std::move(spec)).value();
        auto control = std::make_unique<TestClient>(socket());
        // The checks here are EXPECT ones because gtest's ASSERT macros return without a value and
        // this function returns a pointer.
        EXPECT_EQ(control->connect(id_, lockdown_port), 0);
        control->request(plist::Dictionary{{"Label", "test"}, {"Request", "StartSession"},
                                                                        {"HostID", shared_record().host_id},
                                                                        {"SystemBUID", shared_record().system_buid}});
        // The order is fixed: StartSession goes out in plain text, then the connection turns to
        // TLS, and StartService is asked for over it.
        EXPECT_TRUE(control->start_tls(shared_record()));
        const plist::Value started =
            control->request(plist::Dictionary{{"Request", "StartService"}, {"Service", "com.apple.springboardservices"}});
        const auto port = static_cast<std::uint16_t>(*started.get_if<plist::Dictionary>()->find("Port")->get_if<plist::Integer>());
        // The service needs a connection of its own, made to the port StartService answered with.
        // The control connection closes when this function returns, and the service goes on
        // without it.
        auto service = std::make_unique<TestClient>(socket());
        EXPECT_EQ(service->connect(id_, port), 0);
        return service;
    }
    static plist::Value read(TestClient& service) {
        return service.request(plist::Dictionary{{"command", "getIconState"}, {"formatVersion", "2"}});
    }
    std::uint32_t id_ = 0;
};

TEST_F(PhoneChangingByItself, ChangesAfterAReadOnceAndAgainAfterEachWrite) {
    PhoneSpec spec = trusted_phone();
    spec.icon_state = home();
    spec.change_after_read = LayoutChange::AppDeleted;
    auto service = springboard(spec);

    plist::Value without_c = home();
    // 1 is the number the phone gives its first change. `spec` was passed by value, so touching
    // its icons here doesn't reach the phone.
    change_layout(without_c, spec.icons, LayoutChange::AppDeleted, 1);
    EXPECT_EQ(read(*service), home());     // the host reads; the phone changes after answering
    EXPECT_EQ(read(*service), without_c);  // the host's next read sees the change, and no other
    EXPECT_EQ(read(*service), without_c);

    // setIconState has no answer, so this only sends. The session handles one message at a time,
    // which makes the next read see the stored layout.
    service->send_message(plist::Dictionary{{"command", "setIconState"}, {"iconState", home()}});
    EXPECT_EQ(read(*service), home());
    // The write made a change due again. It runs as number 2, yet the expected layout is the same,
    // as AppDeleted starts from home() once more.
    EXPECT_EQ(read(*service), without_c);
}

TEST_F(PhoneChangingByItself, StoresWhatItWasSentChanged) {
    PhoneSpec spec = trusted_phone();
    // No change_after_read is set, so the read below shows exactly what the write left behind.
    spec.change_on_write = LayoutChange::WidgetDropped;
    auto service = springboard(spec);

    service->send_message(plist::Dictionary{{"command", "setIconState"}, {"iconState", home()}});
    plist::Value stored = home();
    // Number 1 again: the change made on the write is this phone's first.
    change_layout(stored, spec.icons, LayoutChange::WidgetDropped, 1);
    EXPECT_EQ(read(*service), stored);
    EXPECT_EQ(simulator_.activity(id_).last_icon_state, home());  // as received
}

}  // namespace
}  // namespace sim::test
