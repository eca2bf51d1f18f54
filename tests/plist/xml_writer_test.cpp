/*
 * Fixes the exact text that the XML writer produces, down to tabs and line breaks. One document
 * covers nearly every kind of value and is compared as a whole, so any change to the layout fails
 * it. Special reals and the wrapping of long data are checked by searching the output for the
 * parts that matter, which leaves the rest of the text free to change.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace plist {
namespace {

using test::bytes_of;

TEST(XmlWriter, WritesApplesLayout) {
    // The keys are deliberately out of alphabetical order, since the writer must keep the order of
    // the entries.
    const Value value(Dictionary{
        {"iconLists", Value(Array{Value(Array{Value("com.apple.mobilesafari")}), Value(Array{})})},
        {"iconModDate", Value(test::date_at(1714558830))},
        {"fraction", Value(test::date_at(1614834367, 890'000'000))},
        {"count", Value(Integer{-1})},
        {"largest", Value(std::numeric_limits<std::uint64_t>::max())},
        {"ratio", Value(0.25)},
        {"flags", Value(Array{Value(true), Value(false)})},
        {"icon", Value(Data{0, 1, 2})},
        {"markup", Value("a<b>&c\rd")},
        {"archived", Value(Uid{3})},
        {"empty", Value(Dictionary{})},
    });
    // The root value is not indented under plist, and each level below it adds one tab. Base64
    // lines stand at the same indent as their data tag. The carriage return is written as &#xD;
    // because an XML parser turns a bare one into a line feed, and a Uid becomes a dictionary with
    // the single key CF$UID.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>iconLists</key>\n"
        "\t<array>\n"
        "\t\t<array>\n"
        "\t\t\t<string>com.apple.mobilesafari</string>\n"
        "\t\t</array>\n"
        "\t\t<array/>\n"
        "\t</array>\n"
        "\t<key>iconModDate</key>\n"
        "\t<date>2024-05-01T10:20:30Z</date>\n"
        "\t<key>fraction</key>\n"
        "\t<date>2021-03-04T05:06:07.89Z</date>\n"
        "\t<key>count</key>\n"
        "\t<integer>-1</integer>\n"
        "\t<key>largest</key>\n"
        "\t<integer>18446744073709551615</integer>\n"
        "\t<key>ratio</key>\n"
        "\t<real>0.25</real>\n"
        "\t<key>flags</key>\n"
        "\t<array>\n"
        "\t\t<true/>\n"
        "\t\t<false/>\n"
        "\t</array>\n"
        "\t<key>icon</key>\n"
        "\t<data>\n"
        "\tAAEC\n"
        "\t</data>\n"
        "\t<key>markup</key>\n"
        "\t<string>a&lt;b&gt;&amp;c&#xD;d</string>\n"
        "\t<key>archived</key>\n"
        "\t<dict>\n"
        "\t\t<key>CF$UID</key>\n"
        "\t\t<integer>3</integer>\n"
        "\t</dict>\n"
        "\t<key>empty</key>\n"
        "\t<dict/>\n"
        "</dict>\n"
        "</plist>\n";
    EXPECT_EQ(write_xml(value), expected);
}

TEST(XmlWriter, SpellsSpecialRealsAsApple) {
    const Value value(Array{Value(std::numeric_limits<double>::quiet_NaN()),
                            Value(std::numeric_limits<double>::infinity()),
                            Value(-std::numeric_limits<double>::infinity())});
    const std::string xml = write_xml(value);
    EXPECT_NE(xml.find("<real>nan</real>"), std::string::npos);
    EXPECT_NE(xml.find("<real>+infinity</real>"), std::string::npos);
    EXPECT_NE(xml.find("<real>-infinity</real>"), std::string::npos);
}

TEST(XmlWriter, BreaksLongDataIntoLines) {
    const Value value(Array{Value(Data(200, 0xAB))});
    const std::string xml = write_xml(value);
    // The 7 skips "<data>" and its line feed, so `start` is the tab of the first base64 line.
    const auto start = xml.find("<data>\n") + 7;
    const auto end = xml.find("\t</data>");
    std::size_t lines = 0;
    // Each step moves just past the next line feed. After the last base64 line that is the tab
    // before the closing tag, which is `end`, so the loop stops there.
    for (std::size_t line = start; line < end; line = xml.find('\n', line) + 1) {
        ++lines;
        // Bytes of AB encode as the repeating group "q66r", so a line starts with "q" only if the
        // break falls between groups of four.
        EXPECT_EQ(xml.compare(line, 2, "\tq"), 0);
        // The extra 1 takes off the leading tab, leaving the base64 characters alone.
        EXPECT_LE(xml.find('\n', line) - line - 1, 76u);
    }
    // 200 bytes make 67 groups of four, the last one padded. At 76 characters a line, three lines
    // hold only 228.
    EXPECT_EQ(lines, 4u);  // 268 base64 characters
    EXPECT_EQ(*read_xml(bytes_of(xml)), value);
}

}  // namespace
}  // namespace plist
