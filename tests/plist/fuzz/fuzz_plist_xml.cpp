// Feeds arbitrary bytes to the XML reader; whatever it accepts must survive our writers unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes_of.hpp"
#include "plist/plist.hpp"

using gridlark::test::bytes_of;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = plist::read_xml({data, size});
    if (!value) return 0;
    const std::string xml = plist::write_xml(*value);
    const auto again = plist::read_xml(bytes_of(xml));
    if (!again || plist::write_xml(*again) != xml) std::abort();
    if (!plist::read_binary(bytes_of(plist::write_binary(*value)))) std::abort();
    return 0;
}
