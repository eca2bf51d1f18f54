/*
 * Builds two fixed home screens, each with an icon state and a PNG for every app on it.
 * build_small and build_large make items through LayoutBuilder, which stores an app's icon as it
 * creates the entry, and then assemble the items into lists with the dock first. The number of
 * icons so far seeds an app's colour, version and date, so adding or reordering a call shifts the
 * values of apps made after it. Each layout is built on first use and shared from then on.
 */
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "simulator/layouts.hpp"

namespace sim {
namespace {

// A distinct colour for every index below 400: red walks index mod 200, blue
// tells the first two hundred from the next.
std::array<std::uint8_t, 3> colour_for(std::size_t index) {
    // 53 and 97 share no factor with 200, so red and green repeat just after 200 indexes. Index 1
    // gives 93, 137, 57 and index 201 gives 93, 137, 147. Blue stays within 50 to 89 for the first
    // two hundred and 140 to 179 for the next; from index 400 on it can pass 255 and wrap.
    return {static_cast<std::uint8_t>(40 + (index * 53) % 200), static_cast<std::uint8_t>(40 + (index * 97) % 200),
            static_cast<std::uint8_t>(50 + (index / 200) * 90 + (index * 7) % 40)};
}

// Modification dates with a fraction of a second, as a phone reports them.
plist::Date icon_date(std::size_t index) {
    // Seconds counted from 2001-01-01 UTC. Each index adds seven minutes, and a fraction between
    // 0.125 and 0.924 keeps every date off the whole second: index 1 lies 420.162 seconds after
    // the base.
    constexpr double base = 731'326'830;  // 2024-03-05T10:20:30Z
    return {base + static_cast<double>(index * 7 * 60) + static_cast<double>(125 + (index * 37) % 800) / 1000};
}

class LayoutBuilder {
public:
    explicit LayoutBuilder(unsigned icon_size) : icon_size_(icon_size) {}

    plist::Value app(const std::string& name, const std::string& bundle_id) {
        // Read before the icon is added, so the first app gets index 0. An identifier used twice
        // would not grow the map, and the next app would share its index and colour.
        const std::size_t index = layout_.icons.size();
        layout_.icons[bundle_id] = solid_png(colour_for(index), icon_size_);
        return plist::Dictionary{
            {"bundleIdentifier", bundle_id},
            {"bundleVersion", std::to_string(100 + index)},
            {"displayIdentifier", bundle_id},
            {"displayName", name},
            {"iconModDate", icon_date(index)},
        };
    }

    // An app from the generated catalogue, named "Word Word".
    plist::Value next_app() {
        static constexpr std::array<const char*, 20> first = {
            "Blue", "Quick", "Daily", "Smart", "Tiny", "Bright", "Happy", "Lunar", "Solar", "Urban",
            "Pocket", "Swift", "Calm", "Golden", "Silent", "Cosmic", "Pixel", "Fresh", "Wild", "Clever"};
        static constexpr std::array<const char*, 20> second = {
            "Notes", "Budget", "Recipes", "Tracker", "Maps", "Radio", "Scanner", "Journal", "Fitness", "Chess",
            "Weather", "Reader", "Studio", "Planner", "Wallet", "Garden", "Translate", "Timer", "Puzzle", "Photos"};
        const std::size_t n = generated_++;
        // Without the n / 20 term both words would move in step and repeat after 20 apps. With it,
        // n = 0 is "Blue Notes", n = 20 is "Blue Budget", and the pairs stay distinct up to n =
        // 399.
        const std::string a = first[n % first.size()];
        const std::string b = second[(n / first.size() + n) % second.size()];
        std::string id = "com.gridlark.sim." + lower(a) + lower(b) + std::to_string(n);
        return app(a + " " + b, id);
    }

    std::vector<plist::Value> next_apps(std::size_t count) {
        std::vector<plist::Value> apps;
        for (std::size_t i = 0; i < count; ++i) apps.push_back(next_app());
        return apps;
    }

    plist::Value folder(const std::string& name, const std::vector<std::size_t>& page_sizes) {
        plist::Array pages;
        // One inner page per size, filled with new catalogue apps: {9, 9, 4} makes three pages and
        // 22 apps.
        for (std::size_t size : page_sizes) pages.push_back(to_array(next_apps(size)));
        return plist::Dictionary{
            {"displayName", name},
            {"iconLists", pages},
            {"listType", "folder"},
        };
    }

    // Adds no icon. A widget is tied to its app by the container identifier and has no bundle or
    // display identifier that would mark it as an app.
    static plist::Value widget(const std::string& size, const std::string& container, const std::string& kind) {
        return plist::Dictionary{
            {"containerBundleIdentifier", container},
            {"gridSize", size},
            {"iconType", "custom"},
            {"widgetIdentifier", container + "." + kind},
        };
    }

    // Several widgets of one size that the user swipes through.
    static plist::Value stack(const std::string& size, const std::vector<std::string>& containers) {
        plist::Array elements;
        for (const auto& container : containers) {
            elements.push_back(plist::Dictionary{
                {"containerBundleIdentifier", container},
                {"widgetIdentifier", container + ".widget"},
            });
        }
        // The first container names the stack as a whole, so containers must not be empty: front()
        // on an empty vector is undefined.
        return plist::Dictionary{
            {"allowsSmartRotate", true},
            {"containerBundleIdentifier", containers.front()},
            {"elements", elements},
            {"gridSize", size},
            {"iconType", "custom"},
            {"widgetIdentifier", containers.front() + ".widget"},
        };
    }

    static plist::Array to_array(std::vector<plist::Value> values) {
        return plist::Array(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    }

    Layout& layout() { return layout_; }

private:
    static std::string lower(std::string s) {
        // Plain ASCII arithmetic, independent of the locale.
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return s;
    }

    unsigned icon_size_;
    std::size_t generated_ = 0;
    Layout layout_;
};

plist::Array page(std::vector<plist::Value> head, std::vector<plist::Value> tail) {
    head.insert(head.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    return LayoutBuilder::to_array(std::move(head));
}

Layout build_small() {
    LayoutBuilder b(8);
    plist::Array dock{b.app("Phone", "com.apple.mobilephone"), b.app("Safari", "com.apple.mobilesafari"),
                      b.app("Messages", "com.apple.MobileSMS")};
    // Made ahead of the list below, so Weather holds index 3 and Notes follows with 4.
    plist::Value weather = b.app("Weather", "com.apple.weather");
    plist::Array home{
        LayoutBuilder::widget("small", "com.apple.weather", "WeatherWidget"),
        b.app("Notes", "com.apple.mobilenotes"),
        b.app("Calendar", "com.apple.mobilecal"),
        weather,
        plist::Dictionary{
            {"displayName", "Utilities"},
            {"iconLists", plist::Array{plist::Array{b.app("Calculator", "com.apple.calculator"),
                                                    b.app("Clock", "com.apple.mobiletimer")}}},
            {"listType", "folder"},
        },
    };
    b.layout().icon_state = plist::Array{dock, home};
    return b.layout();
}

Layout build_large() {
    LayoutBuilder b(16);
    plist::Array dock{b.app("Phone", "com.apple.mobilephone"), b.app("Safari", "com.apple.mobilesafari"),
                      b.app("Messages", "com.apple.MobileSMS"), b.app("Music", "com.apple.Music")};
    plist::Value weather = b.app("Weather", "com.apple.weather");
    plist::Value calendar = b.app("Calendar", "com.apple.mobilecal");
    plist::Value photos = b.app("Photos", "com.apple.mobileslideshow");
    plist::Value news = b.app("News", "com.apple.news");
    plist::Value fitness = b.app("Fitness", "com.apple.Fitness");
    plist::Value reminders = b.app("Reminders", "com.apple.reminders");
    // A web clip has no bundle identifier; its icon is found by its display identifier.
    const std::string clip_id = "com.apple.webapp.5D1C6A0E-6C2B-4F4A-9F64-1B3E0A7C2D11";
    // The clip's icon is stored directly but still counts: after ten named apps it takes place 10,
    // and the first catalogue app gets index 11.
    b.layout().icons[clip_id] = solid_png({250, 128, 20}, 16);
    plist::Value web_clip = plist::Dictionary{
        {"displayIdentifier", clip_id},
        {"displayName", "Gridlark Site"},
        {"iconType", "webClip"},
        {"webClipURL", "https://gridlark.example/"},
    };

    using W = LayoutBuilder;
    // On a grid of 24 cells a small widget covers 4, a medium one 8 and a large one 16, so the
    // first page is full with 8 + 3 + 13. Pages and folders together use 304 catalogue apps; with
    // ten named apps and the clip that makes 315 icons, within the 400 that colour_for keeps
    // apart.
    plist::Array pages;
    pages.push_back(page({W::widget("medium", "com.apple.weather", "WeatherWidget"), weather, calendar, photos},
                         b.next_apps(13)));
    pages.push_back(page({W::widget("small", "com.apple.mobilecal", "UpNext"),
                          W::widget("small", "com.apple.mobileslideshow", "ForYou"), news},
                         b.next_apps(15)));
    pages.push_back(page({W::widget("large", "com.apple.news", "TodayFeed")}, b.next_apps(8)));
    pages.push_back(page({b.folder("Productivity", {9, 9, 4}), b.folder("Travel", {9, 3}), b.folder("Kids", {6})},
                         b.next_apps(21)));
    pages.push_back(page({W::stack("medium", {"com.apple.weather", "com.apple.mobilecal", "com.apple.reminders"}),
                          fitness, reminders},
                         b.next_apps(14)));
    pages.push_back(page({W::widget("extraLarge", "com.apple.Fitness", "Activity")}, b.next_apps(8)));
    pages.push_back(page({}, b.next_apps(18)));
    pages.push_back(page({b.folder("Games", {9, 9, 9, 2}), b.folder("Finance", {5})}, b.next_apps(22)));
    pages.push_back(page({W::widget("small", "com.apple.reminders", "List")}, b.next_apps(20)));
    pages.push_back(page({web_clip}, b.next_apps(11)));
    pages.push_back(page({W::widget("medium", "com.apple.Music", "RecentlyPlayed")}, b.next_apps(16)));
    pages.push_back(page({}, b.next_apps(10)));
    pages.push_back(page({b.folder("Social", {9, 7})}, b.next_apps(23)));
    pages.push_back(page({W::stack("small", {"com.apple.news", "com.apple.mobileslideshow"})}, b.next_apps(7)));
    pages.push_back(page({}, b.next_apps(8)));

    // The dock must be list 0, since the layout changes start at list 1. Fifteen pages follow,
    // sixteen lists in all.
    plist::Array state{dock};
    state.insert(state.end(), pages.begin(), pages.end());
    b.layout().icon_state = state;
    return b.layout();
}

}  // namespace

const Layout& small_layout() {
    // A local static is initialised once, even when several threads make the first call together.
    // Callers share this one object and need a copy of their own to change anything.
    static const Layout layout = build_small();
    return layout;
}

const Layout& large_layout() {
    static const Layout layout = build_large();
    return layout;
}

}  // namespace sim
