/*
 * Checks the PNG writer and the two ready-made home screen layouts by reading their output back.
 * The image tests decode each PNG to plain RGB and compare pixels, so they do not depend on how
 * the file was compressed. The layout tests walk the icon state as an array of lists, with the
 * dock first in the large layout, and feed each item to a Census. Its totals are then compared
 * with the expected shape and with the keys of the icon map.
 */
#include <png.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "simulator/layouts.hpp"

namespace sim {
namespace {

struct Decoded {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> rgb;
};

// Decoded with libpng, an implementation independent of ours.
std::optional<Decoded> decode(const plist::Data& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    // Asks libpng for 3 bytes per pixel whatever the file holds. It must be set before
    // PNG_IMAGE_SIZE, which works out the buffer size from it: 200 by 200 pixels need 120,000
    // bytes.
    image.format = PNG_FORMAT_RGB;
    Decoded out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    // A row stride of 0 packs the rows without padding, which the steps of 3 in solid rely on.
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
    return out;
}

bool solid(const Decoded& image, std::array<std::uint8_t, 3> rgb) {
    for (std::size_t i = 0; i < image.rgb.size(); i += 3)
        if (image.rgb[i] != rgb[0] || image.rgb[i + 1] != rgb[1] || image.rgb[i + 2] != rgb[2]) return false;
    // An image without pixels passes the loop untested, so it is refused here.
    return !image.rgb.empty();
}

// At 3 bytes a pixel and one filter byte a row, the largest size has 200 rows of 601 bytes. That
// makes 120,200 bytes, while a stored block holds at most 65,535.
TEST(SolidPng, DecodesToTheColourAtEverySize) {
    // 200 pixels square needs more than one stored deflate block.
    for (unsigned size : {1u, 8u, 200u}) {
        SCOPED_TRACE(size);
        auto image = decode(solid_png({12, 200, 99}, size));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, size);
        EXPECT_EQ(image->height, size);
        EXPECT_TRUE(solid(*image, {12, 200, 99}));
    }
}

const plist::Dictionary& dict(const plist::Value& v) { return *v.get_if<plist::Dictionary>(); }

// Returns a pointer into the dictionary, so it is good only while the dictionary lives. An absent
// key gives null, which callers use to tell the kinds of item apart.
const std::string* text(const plist::Dictionary& d, std::string_view key) {
    const plist::Value* v = d.find(key);
    return v ? v->get_if<std::string>() : nullptr;
}

// An item without gridSize, be it an app or a folder, takes one cell. Both "large" and
// "extraLarge" fall through to 16.
unsigned cells(const plist::Dictionary& item) {
    const std::string* size = text(item, "gridSize");
    if (size == nullptr) return 1;
    if (*size == "small") return 4;
    if (*size == "medium") return 8;
    return 16;
}

// What the large layout holds, gathered in one walk.
struct Census {
    // A vector and not a set, so that an app placed twice stays visible as a difference in size.
    std::vector<std::string> app_ids;
    std::set<std::string> icon_keys;
    std::set<std::string> widget_sizes;
    std::size_t largest_stack = 0;
    std::size_t most_folder_pages = 0;
    std::size_t fullest_folder_page = 0;
    std::size_t fullest_page_cells = 0;

    // Sorts an item into folder, widget or app, and calls itself for the apps inside a folder.
    // Keys that a kind must have are dereferenced unchecked, so a malformed layout crashes here
    // instead of failing an expectation.
    void item(const plist::Dictionary& d) {
        if (const std::string* folder = text(d, "listType"); folder && *folder == "folder") {
            const auto& pages = *d.find("iconLists")->get_if<plist::Array>();
            most_folder_pages = std::max(most_folder_pages, pages.size());
            for (const auto& page : pages) {
                fullest_folder_page = std::max(fullest_folder_page, page.get_if<plist::Array>()->size());
                for (const auto& app : *page.get_if<plist::Array>()) item(dict(app));
            }
        } else if (const std::string* size = text(d, "gridSize")) {
            widget_sizes.insert(*size);
            icon_keys.insert(*text(d, "containerBundleIdentifier"));
            // A widget with elements is a stack: the icons of the stack itself and of each element
            // are both required.
            if (const plist::Value* elements = d.find("elements")) {
                largest_stack = std::max(largest_stack, elements->get_if<plist::Array>()->size());
                for (const auto& e : *elements->get_if<plist::Array>())
                    icon_keys.insert(*text(dict(e), "containerBundleIdentifier"));
            }
        } else {
            const std::string* id = text(d, "bundleIdentifier");
            if (id == nullptr) id = text(d, "displayIdentifier");
            app_ids.push_back(*id);
            icon_keys.insert(*id);
        }
    }
};

TEST(LargeLayout, HasTheShapeOfABusyHomeScreen) {
    const Layout& layout = large_layout();
    const auto& lists = *layout.icon_state.get_if<plist::Array>();
    ASSERT_EQ(lists.size(), 16u);  // dock and 15 pages
    EXPECT_EQ(lists[0].get_if<plist::Array>()->size(), 4u);

    Census census;
    for (const auto& list : lists) {
        unsigned page_cells = 0;
        for (const auto& item : *list.get_if<plist::Array>()) {
            // Only top-level items count towards the page, so a folder adds one cell however many
            // apps it holds.
            page_cells += cells(dict(item));
            census.item(dict(item));
        }
        census.fullest_page_cells = std::max<std::size_t>(census.fullest_page_cells, page_cells);
    }

    // One medium widget and one large one already make 8 + 16 = 24 cells.
    EXPECT_EQ(census.fullest_page_cells, 24u);
    EXPECT_GE(census.app_ids.size(), 280u);
    EXPECT_LE(census.app_ids.size(), 330u);
    EXPECT_EQ(std::set<std::string>(census.app_ids.begin(), census.app_ids.end()).size(), census.app_ids.size());
    EXPECT_EQ(census.widget_sizes, (std::set<std::string>{"extraLarge", "large", "medium", "small"}));
    EXPECT_GE(census.largest_stack, 3u);
    EXPECT_GE(census.most_folder_pages, 4u);
    EXPECT_EQ(census.fullest_folder_page, 9u);
    for (const auto& key : census.icon_keys) EXPECT_TRUE(layout.icons.contains(key)) << key;
}

TEST(LargeLayout, EveryIconIsAValidPngOfItsOwnColour) {
    std::set<std::vector<std::uint8_t>> colours;
    for (const auto& [id, png] : large_layout().icons) {
        auto image = decode(png);
        ASSERT_TRUE(image) << id;
        // The first pixel serves as the expected colour for the rest. The set then shows that no
        // two icons share a colour, because a repeat would leave it smaller than the icon map.
        std::vector<std::uint8_t> first(image->rgb.begin(), image->rgb.begin() + 3);
        EXPECT_TRUE(solid(*image, {first[0], first[1], first[2]})) << id;
        colours.insert(first);
    }
    EXPECT_EQ(colours.size(), large_layout().icons.size());
}

TEST(SmallLayout, HasAnIconForEveryApp) {
    Census census;
    for (const auto& list : *small_layout().icon_state.get_if<plist::Array>())
        for (const auto& item : *list.get_if<plist::Array>()) census.item(dict(item));
    for (const auto& key : census.icon_keys) EXPECT_TRUE(small_layout().icons.contains(key)) << key;
}

}  // namespace
}  // namespace sim
