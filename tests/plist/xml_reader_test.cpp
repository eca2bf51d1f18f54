/*
 * Pins down which XML property lists the reader accepts, what Value each becomes and which error
 * kind a refusal carries. Most accepted values are written as a bare element and wrapped in a
 * standard document before reading, while the broken documents are given whole, because the frame
 * itself may be the broken part. Nesting depth, document type declarations and the choice between
 * XML and binary are tested separately at the end.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace plist {
namespace {

using test::bytes_of;
using test::xml_document;

Result<Value> read_value_xml(std::string_view value) {
    const std::string document = xml_document(value);
    return read_xml(bytes_of(document));
}

// `xml` is only the value element, which read_value_xml wraps. It is a view, so it has to point at
// text that outlives the case, such as a literal.
struct GoodCase {
    std::string_view xml;
    Value expected;
};

// Whitespace is dropped around integers and inside data but kept in strings, so "<string>
// </string>" is one space. A dictionary becomes a Uid only when CF$UID is its sole key and holds
// an integer; with a string value or a second key it stays an ordinary dictionary.
TEST(XmlReader, ReadsEveryKind) {
    const GoodCase cases[] = {
        {"<integer>-1</integer>", Value(Integer{-1})},
        {"<integer>-9223372036854775808</integer>", Value(std::numeric_limits<std::int64_t>::min())},
        {"<integer>9223372036854775807</integer>", Value(std::numeric_limits<std::int64_t>::max())},
        {"<integer>18446744073709551615</integer>", Value(std::numeric_limits<std::uint64_t>::max())},
        {"<integer> 42\n</integer>", Value(42)},
        {"<integer>0x1F</integer>", Value(31)},
        {"<integer>+7</integer>", Value(7)},
        {"<real>1.5</real>", Value(1.5)},
        {"<real>2</real>", Value(2.0)},
        {"<real>-1e-3</real>", Value(-0.001)},
        {"<real>+infinity</real>", Value(std::numeric_limits<double>::infinity())},
        {"<real>-infinity</real>", Value(-std::numeric_limits<double>::infinity())},
        {"<real>inf</real>", Value(std::numeric_limits<double>::infinity())},
        {"<true/>", Value(true)},
        {"<false/>", Value(false)},
        {"<string>home</string>", Value("home")},
        {"<string/>", Value("")},
        {"<string> </string>", Value(" ")},
        {"<string>a&amp;b&lt;c&gt;&#x41;&#66;</string>", Value("a&b<c>AB")},
        {"<string>x<![CDATA[<y>]]>z</string>", Value("x<y>z")},
        {"<string>Café 日本 👍</string>", Value("Café 日本 👍")},
        {"<date>2024-05-01T10:20:30Z</date>", Value(test::date_at(1714558830))},
        {"<date>2021-03-04T05:06:07.89Z</date>", Value(test::date_at(1614834367, 890'000'000))},
        {"<date>1970-01-01T00:00:00.000000001Z</date>", Value(test::date_at(0, 1))},
        {"<data>AQID</data>", Value(Data{1, 2, 3})},
        {"<data>\n\tAQ\n\tID\n\t</data>", Value(Data{1, 2, 3})},
        {"<data></data>", Value(Data{})},
        {"<array/>", Value(Array{})},
        {"<array>\n</array>", Value(Array{})},
        {"<dict/>", Value(Dictionary{})},
        {"<array><integer>1</integer><string>x</string></array>", Value(Array{Value(1), Value("x")})},
        {"<dict><key>b</key><true/><key>a</key><false/></dict>",
         Value(Dictionary{{"b", Value(true)}, {"a", Value(false)}})},
        // A repeated key keeps its first place and takes its last value.
        {"<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer><key>a</key><integer>3</integer></dict>",
         Value(Dictionary{{"a", Value(3)}, {"b", Value(2)}})},
        {"<dict><key>CF$UID</key><integer>5</integer></dict>", Value(Uid{5})},
        {"<dict><key>CF$UID</key><string>5</string></dict>", Value(Dictionary{{"CF$UID", Value("5")}})},
        {"<dict><key>CF$UID</key><integer>1</integer><key>x</key><true/></dict>",
         Value(Dictionary{{"CF$UID", Value(1)}, {"x", Value(true)}})},
    };
    for (const auto& [xml, expected] : cases) {
        SCOPED_TRACE(xml);
        const auto result = read_value_xml(xml);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, expected);
    }
}

// NaN has its own test because the table above compares with EXPECT_EQ, and NaN does not equal
// itself.
TEST(XmlReader, ReadsNotANumber) {
    for (std::string_view text : {"nan", "NaN"}) {
        const auto result = read_value_xml("<real>" + std::string(text) + "</real>");
        ASSERT_TRUE(result);
        EXPECT_TRUE(std::isnan(*result->get_if<double>()));
    }
}

TEST(XmlReader, AcceptsAValueWithoutThePlistElement) {
    // Calls read_xml directly, since read_value_xml would add the plist element that this case
    // leaves out.
    const auto result = read_xml(bytes_of("<array><true/></array>"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Value(Array{Value(true)}));
}

// `document` goes to the reader exactly as written, without the header that xml_document adds.
struct BadCase {
    std::string_view document;
    ErrorKind kind;
};

// The integer limits are tested one step outside: 18446744073709551616 is 2^64, and
// -9223372036854775809 is one below the int64 minimum. Both count as Malformed, not OutOfRange. In
// the UTF-8 cases, C3 opens a two-byte sequence that 28 cannot continue, and FF occurs nowhere in
// UTF-8.
TEST(XmlReader, RejectsBadDocuments) {
    const BadCase cases[] = {
        {"", ErrorKind::Malformed},
        {"not xml at all", ErrorKind::Malformed},
        {"<plist><array></plist>", ErrorKind::Malformed},
        {"<plist></plist>", ErrorKind::Malformed},
        {"<plist><true/><false/></plist>", ErrorKind::Malformed},
        {"<plist>text<true/></plist>", ErrorKind::Malformed},
        {"<plist><unknown/></plist>", ErrorKind::Malformed},
        {"<plist><key>a</key></plist>", ErrorKind::Malformed},
        {"<plist><dict><string>x</string></dict></plist>", ErrorKind::Malformed},
        {"<plist><dict><key>a</key></dict></plist>", ErrorKind::Malformed},
        {"<plist><dict><key><b/></key><true/></dict></plist>", ErrorKind::Malformed},
        {"<plist><array>text</array></plist>", ErrorKind::Malformed},
        {"<plist><string><b/></string></plist>", ErrorKind::Malformed},
        {"<plist><string>\xC3\x28</string></plist>", ErrorKind::Malformed},
        {"<plist><dict><key>\xFF</key><true/></dict></plist>", ErrorKind::Malformed},
        {"<plist><integer></integer></plist>", ErrorKind::Malformed},
        {"<plist><integer>12a</integer></plist>", ErrorKind::Malformed},
        {"<plist><integer>1.5</integer></plist>", ErrorKind::Malformed},
        {"<plist><integer>18446744073709551616</integer></plist>", ErrorKind::Malformed},
        {"<plist><integer>-9223372036854775809</integer></plist>", ErrorKind::Malformed},
        {"<plist><integer>99999999999999999999999999999999999999999</integer></plist>", ErrorKind::Malformed},
        {"<plist><real>one</real></plist>", ErrorKind::Malformed},
        {"<plist><real></real></plist>", ErrorKind::Malformed},
        {"<plist><date>2024-13-01T00:00:00Z</date></plist>", ErrorKind::Malformed},
        {"<plist><date>2023-02-29T00:00:00Z</date></plist>", ErrorKind::Malformed},
        {"<plist><date>2024-05-01 10:20:30Z</date></plist>", ErrorKind::Malformed},
        {"<plist><date>2024-05-01T10:20:30</date></plist>", ErrorKind::Malformed},
        {"<plist><date>+99999999999-01-01T00:00:00Z</date></plist>", ErrorKind::Malformed},
        {"<plist><data>AQ!D</data></plist>", ErrorKind::Malformed},
        {"<plist><data>A</data></plist>", ErrorKind::Malformed},
    };
    for (const auto& [document, kind] : cases) {
        SCOPED_TRACE(document);
        const auto result = read_xml(bytes_of(document));
        // error() may only be asked for once the result is known to have failed, so an accepted
        // document ends the test here.
        ASSERT_FALSE(result);
        // Comparing names instead of enum values makes a mismatch print as words such as
        // "TooDeep".
        EXPECT_STREQ(test::kind_name(result.error().kind), test::kind_name(kind)) << result.error().message;
    }
}

// Depth 2 gives "<array><array></array></array>": the innermost array is empty, so the nesting is
// exactly `depth` levels. Depth 0 gives an empty string.
std::string nested_arrays(std::size_t depth) {
    std::string xml;
    for (std::size_t i = 0; i < depth; ++i) xml += "<array>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</array>";
    return xml;
}

TEST(XmlReader, BoundsNesting) {
    // The limit is inclusive: max_depth arrays are read and one more is refused. The surrounding
    // plist element does not count as a level.
    EXPECT_TRUE(read_value_xml(nested_arrays(max_depth)));
    const auto result = read_value_xml(nested_arrays(max_depth + 1));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::TooDeep);
    // Far deeper than the limit: refused without exhausting the stack.
    EXPECT_FALSE(read_value_xml(nested_arrays(200'000)));
}

TEST(XmlReader, IgnoresTheDocumentTypeDeclaration) {
    // The entity declaration has a '>' of its own before the one that closes the DOCTYPE, so the
    // reader must step over the whole bracketed part to find the plist element.
    const std::string document =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY x \"expanded\"> ]>\n<plist><string>&x;</string></plist>";
    const auto result = read_xml(bytes_of(document));
    // Declared entities are never expanded; the reference stays as text.
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, Value("&x;"));
}

TEST(Read, RecognisesTheFormFromTheContent) {
    const Value value(Array{Value(1), Value("two")});
    const std::string xml = write_xml(value);
    const std::string binary = write_binary(value);
    EXPECT_EQ(*read(bytes_of(xml)), value);
    EXPECT_EQ(*read(bytes_of(binary)), value);
    // The right signature alone is not enough: eight bytes leave no room for the 32-byte trailer.
    EXPECT_FALSE(read(bytes_of("bplist00")));
    // The text is longer than the 40 bytes of a header and trailer, so it is the version "01" that
    // gets it refused and not its length.
    EXPECT_EQ(read(bytes_of("bplist01 and more than forty bytes of padding here ......")).error().kind,
              ErrorKind::Unsupported);
}

}  // namespace
}  // namespace plist
