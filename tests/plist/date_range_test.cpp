// Dates anywhere in the range the binary and XML forms can carry, far outside 1678 to 2262 included.
#include <gtest/gtest.h>

#include "plist/date_text.hpp"
#include "test_support.hpp"

namespace plist {
namespace {

using test::bytes_of;

std::string xml_document(std::string_view date_text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<date>" +
           std::string(date_text) + "</date>\n</plist>\n";
}

TEST(DateRange, XmlDatesWriteBackUnchanged) {
    for (std::string_view text : {"4001-01-01T00:00:00Z", "1600-01-01T00:00:00Z", "0001-01-01T00:00:00Z",
                                  "0000-03-01T12:00:00Z", "9999-12-31T23:59:59Z", "1677-09-21T00:12:43Z",
                                  "2262-04-11T23:47:17Z", "2024-05-01T10:20:30.25Z", "1600-06-01T00:00:00.5Z",
                                  "+10000-01-01T00:00:00Z", "-0044-03-15T12:00:00Z", "+1000000000-06-30T00:00:00Z"}) {
        SCOPED_TRACE(text);
        const std::string document = xml_document(text);
        const auto value = read_xml(bytes_of(document));
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(write_xml(*value), document);

        const auto from_binary = read_binary(bytes_of(write_binary(*value)));
        ASSERT_TRUE(from_binary) << from_binary.error().message;
        EXPECT_EQ(write_xml(*from_binary), document);
    }
}

// Found by the XML fuzz target: the binary form of this date was refused by the binary reader.
TEST(DateRange, LongFractionNearTheOldLowerBoundReachesTheBinaryForm) {
    const auto value = read_xml(bytes_of(xml_document("1678-03-04T05:06:07.8000010000004Z")));
    ASSERT_TRUE(value) << value.error().message;
    const auto from_binary = read_binary(bytes_of(write_binary(*value)));
    ASSERT_TRUE(from_binary) << from_binary.error().message;
    EXPECT_EQ(*from_binary, *value);
}

}  // namespace
}  // namespace plist
