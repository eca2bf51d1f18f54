/*
 * Checks the binary plist reader against documents put together byte by byte, so that the expected
 * result does not depend on our own writer. RawPlist joins the objects, computes the offset table
 * and adds the trailer, and a test can override single fields to make the document inconsistent.
 * Tables of named cases then go through read_binary: good ones are compared by value, bad ones by
 * the kind of error. Only the date test also uses the writer, to compare the stored bits.
 */
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace plist {
namespace {

using test::bytes_of;
using namespace std::string_literals;

// Lays out hand-written objects as a bplist00 document; each field can be set to a hostile value.
struct RawPlist {
    explicit RawPlist(std::vector<std::string> objects = {}) : objects(std::move(objects)) {}

    std::vector<std::string> objects;
    std::uint8_t offset_size = 1;
    std::uint8_t ref_size = 1;
    std::uint64_t top = 0;
    // Changes only the number written in the trailer; the offset table still has one entry per
    // object. Left unset, the true count is written.
    std::optional<std::uint64_t> object_count;
    std::optional<std::uint64_t> table_offset;
    std::vector<std::uint64_t> offsets;  // replaces the computed ones when not empty

    // The order is header, objects, offset table, then a 32-byte trailer. For the single object 10
    // 01 the object sits at offset 8, the table at 10 holds the one byte 08, and the trailer runs
    // from 11 to the end at 43.
    std::string build() const {
        std::string out = "bplist00";
        std::vector<std::uint64_t> computed;
        for (const std::string& object : objects) {
            // Taken before the object is appended, so it is the position of the object's marker
            // byte counted from the start of the document.
            computed.push_back(out.size());
            out += object;
        }
        const std::uint64_t table = out.size();
        for (std::uint64_t offset : offsets.empty() ? computed : offsets) append(out, offset, offset_size);
        out.append(6, '\0');
        out += static_cast<char>(offset_size);
        out += static_cast<char>(ref_size);
        append(out, object_count.value_or(objects.size()), 8);
        append(out, top, 8);
        append(out, table_offset.value_or(table), 8);
        return out;
    }

    static void append(std::string& out, std::uint64_t value, std::size_t width) {
        // Writes the most significant byte first: 0x0102 in width 2 gives 01 02. Shifting a 64-bit
        // value by 64 or more is undefined, so bytes beyond the eighth are written as zero; offset
        // size 9 needs this.
        for (std::size_t i = width; i-- > 0;) out += static_cast<char>(i < 8 ? value >> (8 * i) : 0);
    }
};

std::string be64(std::uint64_t value) {
    std::string out;
    RawPlist::append(out, value, 8);
    return out;
}

// Marker 33 means a date of 2^3 bytes: the bits of a double, most significant byte first.
std::string date_object(double seconds_since_2001) {
    std::string object(1, '\x33');
    object += be64(std::bit_cast<std::uint64_t>(seconds_since_2001));
    return object;
}

// The first object is the root, as top stays 0; the others count only if something refers to them.
Result<Value> read_objects(std::vector<std::string> objects) {
    const std::string document = RawPlist{std::move(objects)}.build();
    return read_binary(bytes_of(document));
}

// The seconds since 2001 of the one date in a document our writer made.
double written_seconds(const Value& date) {
    const std::string binary = write_binary(date);
    std::uint64_t bits = 0;
    // In a document holding just a date, the marker is at index 8, after the header, and the
    // double fills 9 to 16. The cast to an unsigned byte matters where char is signed: a byte such
    // as C2 would otherwise be sign-extended and overwrite the bits gathered so far.
    for (std::size_t i = 1; i <= 8; ++i) bits = (bits << 8) | static_cast<std::uint8_t>(binary[8 + i]);
    return std::bit_cast<double>(bits);
}

TEST(BinaryReader, DatesWriteBackBitForBit) {
    // The first two are exactly 2000 years after and 400 years before 2001, so the years 4001 and
    // 1601. 5e-324 is the smallest positive double, far below a nanosecond; a date kept only in
    // whole nanoseconds would lose it.
    const double seconds[] = {63'113'904'000.0, -12'622'780'800.0, 1e15, -1e17, 0.1, -0.5, 5e-324,
                              -5e-324, 123'456'789.123'456'79, 1e-9, 0x1p60, -0x1p60};
    for (double s : seconds) {
        SCOPED_TRACE(s);
        const auto value = read_objects({date_object(s)});
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(written_seconds(*value)), std::bit_cast<std::uint64_t>(s));
    }
}

struct GoodCase {
    const char* name;
    // References in the bytes are indexes into this list, starting at 0 with the root itself.
    std::vector<std::string> objects;
    Value expected;
};

TEST(BinaryReader, ReadsEveryObjectKind) {
    // The high half of a marker is the type, the low half a size or count: 11 is an integer of 2^1
    // bytes, A2 an array of two references. A low half of F puts the count in an integer that
    // follows, so 5F 10 0F starts a string of 15. In D2 01 02 03 04 the keys are objects 1 and 2,
    // their values 3 and 4. The s suffix keeps zero bytes that a plain literal would end at, and
    // "\x51" "a" is split because a is a hex digit and would join the escape.
    const GoodCase cases[] = {
        {"false", {"\x08"s}, Value(false)},
        {"true", {"\x09"s}, Value(true)},
        {"1-byte integer", {"\x10\xFF"s}, Value(255)},
        {"2-byte integer", {"\x11\x01\x00"s}, Value(256)},
        {"4-byte integer is unsigned", {"\x12\xFF\xFF\xFF\xFF"s}, Value(Integer{0xFFFFFFFF})},
        {"8-byte integer is signed", {"\x13" + be64(~0ULL)}, Value(Integer{-1})},
        {"8-byte minimum", {"\x13" + be64(1ULL << 63)}, Value(std::numeric_limits<std::int64_t>::min())},
        {"16-byte unsigned maximum", {"\x14" + be64(0) + be64(~0ULL)}, Value(std::numeric_limits<std::uint64_t>::max())},
        {"16-byte two's complement", {"\x14" + be64(~0ULL) + be64(~0ULL)}, Value(Integer{-1})},
        {"4-byte real", {"\x22\x3F\xC0\x00\x00"s}, Value(1.5)},
        {"8-byte real", {"\x23" + be64(std::bit_cast<std::uint64_t>(-0.25))}, Value(-0.25)},
        {"date with a fraction", {date_object(0.89)}, Value(test::date_at(978307200, 890'000'000))},
        {"date before 2001", {date_object(-0.5)}, Value(test::date_at(978307199, 500'000'000))},
        {"data", {"\x43\x01\x02\x03"s}, Value(Data{1, 2, 3})},
        {"empty data", {"\x40"s}, Value(Data{})},
        {"ASCII string", {"\x55hello"s}, Value("hello")},
        {"count in a following integer", {"\x5F\x10\x0F" + std::string(15, 'a')}, Value(std::string(15, 'a'))},
        {"UTF-16 string", {"\x62\x00\x43\x00\xE9"s}, Value("C\xC3\xA9")},
        {"UTF-16 surrogate pair", {"\x62\xD8\x3D\xDC\x4D"s}, Value("\xF0\x9F\x91\x8D")},
        {"1-byte UID", {"\x80\x07"s}, Value(Uid{7})},
        {"4-byte UID", {"\x83\x00\x01\x11\x70"s}, Value(Uid{70000})},
        {"8-byte UID", {"\x87" + be64(~0ULL)}, Value(Uid{~0ULL})},
        {"array", {"\xA2\x01\x02"s, "\x10\x01"s, "\x51x"s}, Value(Array{Value(1), Value("x")})},
        {"shared element", {"\xA2\x01\x01"s, "\x51x"s}, Value(Array{Value("x"), Value("x")})},
        {"dictionary keeps key order", {"\xD2\x01\x02\x03\x04"s, "\x51z"s, "\x51" "a"s, "\x09"s, "\x08"s},
         Value(Dictionary{{"z", Value(true)}, {"a", Value(false)}})},
        {"UTF-16 key", {"\xD1\x01\x02"s, "\x61\x00\xE9"s, "\x09"s}, Value(Dictionary{{"\xC3\xA9", Value(true)}})},
        {"repeated key", {"\xD2\x01\x01\x02\x03"s, "\x51k"s, "\x10\x01"s, "\x10\x02"s},
         Value(Dictionary{{"k", Value(2)}})},
    };
    for (const auto& [name, objects, expected] : cases) {
        SCOPED_TRACE(name);
        const auto result = read_objects(objects);
        // ASSERT leaves the whole test, so the cases after a failing one do not run; the trace
        // above names the one that failed.
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, expected);
    }
}

TEST(BinaryReader, ReadsWideOffsetsAndReferences) {
    // With two-byte references, the array's 00 01 and 00 02 are objects 1 and 2. Read one byte at
    // a time, the first would be 0, the array itself.
    RawPlist raw{{"\xA2\x00\x01\x00\x02"s, "\x10\x05"s, "\x51q"s}};
    raw.offset_size = 8;
    raw.ref_size = 2;
    const auto result = read_binary(bytes_of(raw.build()));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, Value(Array{Value(5), Value("q")}));
}

TEST(BinaryReader, ReadsTheTopObjectNamedInTheTrailer) {
    RawPlist raw{{"\x10\x01"s, "\x10\x02"s}};
    // Picks the second object; a reader that took object 0 regardless would return 1.
    raw.top = 1;
    EXPECT_EQ(*read_binary(bytes_of(raw.build())), Value(2));
}

struct BadCase {
    const char* name;
    // A whole document instead of objects, since some cases cut or edit the header and trailer.
    std::string document;
    ErrorKind kind;
};

// The builder is taken by value, so each change starts from the same untouched one_integer. A
// plain function pointer accepts only lambdas without captures.
std::string with(RawPlist raw, void (*change)(RawPlist&)) {
    change(raw);
    return raw.build();
}

// Array i holds array i + 1; the last one is empty.
std::string nested_arrays(std::size_t depth) {
    RawPlist raw;
    raw.offset_size = 2;
    raw.ref_size = 2;
    // Depth 3 gives A1 00 01, A1 00 02, A0. Two-byte references allow more than 256 objects, and
    // two-byte offsets reach about 21,800 levels at three bytes each.
    for (std::size_t i = 1; i < depth; ++i)
        raw.objects.push_back("\xA1"s + static_cast<char>(i >> 8) + static_cast<char>(i & 0xFF));
    raw.objects.push_back("\xA0"s);
    return raw.build();
}

// Each array holds the next one twice: 2^40 values described in a few hundred bytes.
std::string exponential_arrays() {
    RawPlist raw;
    // The last object is at offset 128, so one-byte offsets are enough. No array contains itself,
    // so a check for cycles alone would not stop the expansion.
    for (int i = 0; i < 40; ++i) raw.objects.push_back("\xA2"s + static_cast<char>(i + 1) + static_cast<char>(i + 1));
    raw.objects.push_back("\x55hello"s);
    return raw.build();
}

TEST(BinaryReader, RejectsHostileDocuments) {
    const RawPlist one_integer{{"\x10\x01"s}};
    // The 43 bytes worked out at build, which the cases below rely on: offset 10 is where the
    // table starts, and a cut at 30 ends inside the trailer. Without the last byte, the final 32
    // bytes begin one too early and a zero lands where the offset size belongs.
    const std::string valid = one_integer.build();
    // Counts such as 2^60 elements have to be refused by comparing them with the bytes there are,
    // before anything is allocated; a string count of 2^64 - 1 would also wrap round if added to a
    // position. A5 00 claims five references and brings one.
    const BadCase cases[] = {
        {"empty", "", ErrorKind::Malformed},
        {"header only", "bplist00", ErrorKind::Malformed},
        {"truncated trailer", valid.substr(0, valid.size() - 1), ErrorKind::Malformed},
        {"trailer cut short", valid.substr(0, 30), ErrorKind::Malformed},
        {"wrong magic", "xplist00" + valid.substr(8), ErrorKind::Malformed},
        {"other version", "bplist01" + valid.substr(8), ErrorKind::Unsupported},
        {"offset size 0", with(one_integer, [](RawPlist& r) { r.offset_size = 0; }), ErrorKind::Malformed},
        {"offset size 9", with(one_integer, [](RawPlist& r) { r.offset_size = 9; }), ErrorKind::Malformed},
        {"reference size 0", with(one_integer, [](RawPlist& r) { r.ref_size = 0; }), ErrorKind::Malformed},
        {"no objects", with(one_integer, [](RawPlist& r) { r.object_count = 0; }), ErrorKind::Malformed},
        {"huge object count", with(one_integer, [](RawPlist& r) { r.object_count = 1ULL << 62; }), ErrorKind::OutOfRange},
        {"top out of range", with(one_integer, [](RawPlist& r) { r.top = 1; }), ErrorKind::OutOfRange},
        {"table past the trailer", with(one_integer, [](RawPlist& r) { r.table_offset = 1000; }), ErrorKind::OutOfRange},
        {"table inside the header", with(one_integer, [](RawPlist& r) { r.table_offset = 3; }), ErrorKind::OutOfRange},
        {"offset past the objects", with(one_integer, [](RawPlist& r) { r.offsets = {200}; }), ErrorKind::OutOfRange},
        {"offset into the header", with(one_integer, [](RawPlist& r) { r.offsets = {2}; }), ErrorKind::OutOfRange},
        {"offset onto the table", with(one_integer, [](RawPlist& r) { r.offsets = {10}; }), ErrorKind::OutOfRange},
        {"array contains itself", RawPlist{{"\xA1\x00"s}}.build(), ErrorKind::Cycle},
        {"arrays contain each other", RawPlist{{"\xA1\x01"s, "\xA1\x00"s}}.build(), ErrorKind::Cycle},
        {"dictionary value is the dictionary", RawPlist{{"\xD1\x01\x00"s, "\x51k"s}}.build(), ErrorKind::Cycle},
        {"reference out of range", RawPlist{{"\xA1\x05"s}}.build(), ErrorKind::OutOfRange},
        {"key reference out of range", RawPlist{{"\xD1\x07\x00"s}}.build(), ErrorKind::OutOfRange},
        {"huge array count", RawPlist{{"\xAF\x13" + be64(1ULL << 60)}}.build(), ErrorKind::OutOfRange},
        {"array count past the objects", RawPlist{{"\xA5\x00"s}}.build(), ErrorKind::OutOfRange},
        {"huge dictionary count", RawPlist{{"\xDF\x12\x7F\xFF\xFF\xFF"s}}.build(), ErrorKind::OutOfRange},
        {"huge string count", RawPlist{{"\x5F\x13" + be64(~0ULL)}}.build(), ErrorKind::OutOfRange},
        {"huge data count", RawPlist{{"\x4F\x12\xFF\xFF\xFF\xF0"s}}.build(), ErrorKind::OutOfRange},
        {"UTF-16 string missing a byte", RawPlist{{"\x62\x00\x41\x00"s}}.build(), ErrorKind::OutOfRange},
        {"count is not an integer", RawPlist{{"\x5F\x51\x05"s}}.build(), ErrorKind::Malformed},
        {"16-byte count", RawPlist{{"\x5F\x14" + be64(0) + be64(1)}}.build(), ErrorKind::Malformed},
        {"count marker at the end", RawPlist{{"\x5F"s}}.build(), ErrorKind::OutOfRange},
        {"integer cut short", RawPlist{{"\x13\x00\x01"s}}.build(), ErrorKind::OutOfRange},
        {"32-byte integer", RawPlist{{"\x15" + std::string(32, '\0')}}.build(), ErrorKind::Malformed},
        {"2-byte real", RawPlist{{"\x21\x00\x00"s}}.build(), ErrorKind::Malformed},
        {"4-byte date", RawPlist{{"\x32\x00\x00\x00\x00"s}}.build(), ErrorKind::Malformed},
        {"date that is NaN", RawPlist{{date_object(std::nan(""))}}.build(), ErrorKind::Unsupported},
        {"infinite date", RawPlist{{date_object(-std::numeric_limits<double>::infinity())}}.build(), ErrorKind::Unsupported},
        {"date beyond the calendar text", RawPlist{{date_object(1e300)}}.build(), ErrorKind::Unsupported},
        {"null", RawPlist{{"\x00"s}}.build(), ErrorKind::Unsupported},
        {"set", RawPlist{{"\xC1\x01"s, "\x09"s}}.build(), ErrorKind::Unsupported},
        {"ordered set", RawPlist{{"\xB0"s}}.build(), ErrorKind::Unsupported},
        {"unknown marker", RawPlist{{"\x70"s}}.build(), ErrorKind::Malformed},
        {"UID wider than 64 bits", RawPlist{{"\x8F\x01" + std::string(15, '\0')}}.build(), ErrorKind::Unsupported},
        {"key that is not a string", RawPlist{{"\xD1\x01\x01"s, "\x10\x01"s}}.build(), ErrorKind::Malformed},
        {"ASCII string with a high byte", RawPlist{{"\x52\x41\xE9"s}}.build(), ErrorKind::Malformed},
        {"lone high surrogate", RawPlist{{"\x61\xD8\x3D"s}}.build(), ErrorKind::Malformed},
        {"lone low surrogate", RawPlist{{"\x62\xDC\x4D\x00\x41"s}}.build(), ErrorKind::Malformed},
        {"nesting beyond the limit", nested_arrays(max_depth + 1), ErrorKind::TooDeep},
        {"shared arrays that expand without end", exponential_arrays(), ErrorKind::OutOfRange},
    };
    for (const auto& [name, document, kind] : cases) {
        SCOPED_TRACE(name);
        const auto result = read_binary(bytes_of(document));
        // Has to stop here on an accepted document, as there is no error to look at in the next
        // line.
        ASSERT_FALSE(result);
        // Compared as names, so a failure prints the two kinds in words.
        EXPECT_STREQ(test::kind_name(result.error().kind), test::kind_name(kind)) << result.error().message;
    }
}

// The other side of the boundary: max_depth arrays are read, while one more is TooDeep in the
// table above.
TEST(BinaryReader, AcceptsNestingUpToTheLimit) {
    const std::string document = nested_arrays(max_depth);
    const auto result = read_binary(bytes_of(document));
    ASSERT_TRUE(result) << result.error().message;
}

}  // namespace
}  // namespace plist
