/*
 * Builds an artificial home screen as a plist value and counts what such a value holds. One
 * Builder makes the whole layout; its random generator and its app and folder counters are shared
 * by the methods that make icons, folders and pages. A value therefore depends on the draws made
 * before it, and adding, dropping or reordering a draw changes what follows. make_icon_state takes
 * the dock first and then the pages in order, while composition_of walks any finished value
 * recursively.
 */
#include "icon_state.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace bench {
namespace {

using namespace plist;

// Small linear congruential generator: the layout must not change between runs or machines.
class Random {
public:
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits, because the low bits of a generator modulo a power of two repeat
        // after short periods. Results run from 0 to 2^31 - 1.
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // Gives 0 to limit - 1, so below(6) yields 0 to 5; `limit` must not be zero.
    std::uint32_t below(std::uint32_t limit) { return next() % limit; }

private:
    std::uint64_t state_ = 0x5eed;
};

constexpr std::array vendors{"apple", "google", "microsoft", "spotify", "adobe", "example", "acme", "zeta"};
constexpr std::array words{"Notes", "Photos", "Weather", "Maps", "Tasks", "Music", "Mail", "Wallet",
                           "Chess", "Bank", "Fitness", "Books", "Camera", "Clock", "Radio", "Scanner"};
constexpr std::array folder_names{"Utilities", "Games", "Work", "Travel", "Finance", "Social", "Health"};
constexpr std::array sites{"news.example.org", "intranet.acme.com", "tickets.example.net", "docs.zeta.io"};

// Cells a widget of each size covers on a page of 6 rows of 4.
struct WidgetSize {
    const char* name;
    int cells;
};
constexpr std::array widget_sizes{WidgetSize{"small", 4}, WidgetSize{"medium", 8}, WidgetSize{"large", 16}};

class Builder {
public:
    // The running number n ends both name and bundle identifier, which keeps identifiers unique
    // even when vendor and word repeat. The bundle's word follows n while the displayed word is
    // drawn: n = 17 gives 17 % 16 = 1, so the bundle ends in "Photos17", whatever word the name
    // shows.
    Value app() {
        const int n = apps_++;
        const std::string vendor = vendors[random_.below(vendors.size())];
        const std::string name = std::string(words[random_.below(words.size())]) + " " + std::to_string(n);
        const std::string bundle = "com." + vendor + "." + words[n % words.size()] + std::to_string(n);
        Dictionary icon{
            {"bundleIdentifier", Value(bundle)},
            {"bundleVersion", Value(std::to_string(1 + random_.below(20)) + "." + std::to_string(random_.below(10)))},
            {"displayIdentifier", Value(bundle)},
            {"displayName", Value(name)},
            {"iconModDate", Value(date())},
            {"iconType", Value("app")},
        };
        // About one app in six gets a badge, from 1 to 120. The second draw happens just in that
        // case, so a badge also shifts the later draws.
        if (random_.below(6) == 0) icon.insert("badgeValue", Value(1 + static_cast<int>(random_.below(120))));
        return icon;
    }

    // Braced lists are evaluated left to right, so the draws for identifier, name, date and site
    // come in the order written.
    Value web_clip() {
        return Dictionary{
            {"displayIdentifier", Value("com.apple.webapp-" + uuid())},
            {"displayName", Value(std::string(words[random_.below(words.size())]) + " web")},
            {"iconModDate", Value(date())},
            {"iconType", Value("webClip")},
            {"webClipURL", Value("https://" + std::string(sites[random_.below(sites.size())]) + "/")},
        };
    }

    Value widget(const char* grid_size) {
        const std::string container = "com." + std::string(vendors[random_.below(vendors.size())]) + ".widgets";
        Dictionary icon{
            {"containerBundleIdentifier", Value(container)},
            {"elementType", Value("widget")},
            {"gridSize", Value(grid_size)},
            {"iconType", Value("custom")},
            {"uniqueIdentifier", Value(uuid())},
            {"widgetIdentifier", Value(container + ".kind" + std::to_string(random_.below(5)))},
        };
        // Some widgets carry a small configuration of their own.
        if (random_.below(2) == 0) {
            // The blob is 48 to 207 bytes long.
            icon.insert("configurationData", Value(blob(48 + random_.below(160))));
            icon.insert("configurationVersion", Value(1 + static_cast<int>(random_.below(4))));
        }
        return icon;
    }

    // The three widgets lie on top of each other in one medium slot, so page() charges 8 cells for
    // the stack, not 24.
    Value widget_stack() {
        Array widgets;
        for (int i = 0; i < 3; ++i) widgets.push_back(widget("medium"));
        return Dictionary{
            {"allowsSmartRotate", Value(true)},
            {"allowsSuggestions", Value(random_.below(2) == 0)},
            {"elementType", Value("widgetStack")},
            {"elements", Value(std::move(widgets))},
            {"gridSize", Value("medium")},
            {"iconType", Value("custom")},
            {"uniqueIdentifier", Value(uuid())},
        };
    }

    Value folder(int folder_pages) {
        Array lists;
        for (int page = 0; page < folder_pages; ++page) {
            Array icons;
            // Folder pages before the last are full with 9 apps and the last holds 1 to 9, so
            // folder(3) adds 19 to 27 apps.
            const int count = page + 1 < folder_pages ? 9 : 1 + static_cast<int>(random_.below(9));
            for (int i = 0; i < count; ++i) icons.push_back(app());
            lists.emplace_back(std::move(icons));
        }
        return Dictionary{
            {"displayName", Value(folder_names[folders_++ % folder_names.size()])},
            {"iconLists", Value(std::move(lists))},
            {"listType", Value("folder")},
        };
    }

    // Places the special icons by the page index, then fills the remaining cells with apps. Page
    // 9, for example, gets a small widget (4 cells), a widget stack (8) and a web clip (1), which
    // leaves 24 - 13 = 11 cells. For the indexes 0 to 14 in use, the special icons never take more
    // than the 24 cells.
    Array page(int index) {
        Array icons;
        int cells = 24;
        if (index % 3 == 0) {
            const WidgetSize size = widget_sizes[index / 3 % widget_sizes.size()];
            icons.push_back(widget(size.name));
            cells -= size.cells;
        }
        if (index % 4 == 1) {
            icons.push_back(widget_stack());
            cells -= 8;
        }
        if (index % 2 == 0) {
            // The index is even here, so index % 4 is 0 or 2 and a folder has one or three pages.
            // It takes one cell however many apps it holds.
            icons.push_back(folder(1 + index % 4));
            --cells;
        }
        if (index % 5 == 4) {
            icons.push_back(web_clip());
            --cells;
        }
        // The limit counts the apps in the dock and in folders too. It stops just this filling:
        // folder() does not look at it, so the total can pass 300, and late pages may stay partly
        // empty.
        for (int i = 0; i < cells && apps_ < 300; ++i) icons.push_back(app());
        return icons;
    }

private:
    // Whole seconds, though a phone's dates carry fractions: libplist 2.2 writes dates to the
    // second in XML and plistlib's XML reader rejects fractions, so neither could be checked
    // against our values otherwise.
    Date date() {
        // The range of 40,000,000 seconds is about 463 days, so dates reach into April 2024.
        return Date{static_cast<double>(694'224'000 + random_.below(40'000'000))};  // from 2023-01-01
    }

    std::string uuid() {
        constexpr char hex[] = "0123456789ABCDEF";
        std::string text;
        for (int i = 0; i < 32; ++i) {
            // Hyphens go in before digits 8, 12, 16 and 20, which gives groups of 8-4-4-4-12 and
            // 36 characters in all.
            if (i == 8 || i == 12 || i == 16 || i == 20) text += '-';
            text += hex[random_.below(16)];
        }
        return text;
    }

    Data blob(std::size_t size) {
        Data bytes(size);
        // One draw per byte, of which the low 8 bits are kept.
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random_.next());
        return bytes;
    }

    Random random_;
    // Numbers the apps and also serves page() as the count for its limit.
    int apps_ = 0;
    std::size_t folders_ = 0;
};

}  // namespace

// The dock takes apps 0 to 3 and becomes element 0; the pages follow as elements 1 to 15.
Value make_icon_state() {
    Builder builder;
    Array dock;
    for (int i = 0; i < 4; ++i) dock.push_back(builder.app());
    Array state{Value(std::move(dock))};
    for (int page = 0; page < 15; ++page) state.emplace_back(builder.page(page));
    return state;
}

// Counts the value itself as one node and adds the totals of its children. An array holding one
// dictionary with two strings gives 1 + 1 + 2 = 4 nodes.
Composition composition_of(const Value& value) {
    Composition total{.nodes = 1};
    const auto add = [&total](const Value& child) {
        const Composition part = composition_of(child);
        total.nodes += part.nodes;
        total.apps += part.apps;
        total.data_bytes += part.data_bytes;
    };
    if (const auto* array = value.get_if<Array>()) {
        for (const auto& element : *array) add(element);
    } else if (const auto* dictionary = value.get_if<Dictionary>()) {
        const auto* type = dictionary->find("iconType");
        // `type` is null for dictionaries without the key, such as folders, which carry "listType"
        // instead.
        if (type && *type == Value("app")) ++total.apps;
        for (const auto& entry : dictionary->entries()) add(entry.second);
    } else if (const auto* data = value.get_if<Data>()) {
        total.data_bytes = data->size();
    }
    return total;
}

}  // namespace bench
