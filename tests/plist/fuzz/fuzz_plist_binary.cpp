// Feeds arbitrary bytes to the binary reader; whatever it accepts must survive our binary writer.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes_of.hpp"
#include "plist/plist.hpp"

using gridlark::test::bytes_of;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = plist::read_binary({data, size});
    if (!value) return 0;
    (void)plist::write_xml(*value);
    // After one pass through our writer the form is stable.
    const auto first = plist::read_binary(bytes_of(plist::write_binary(*value)));
    if (!first) std::abort();
    const auto second = plist::read_binary(bytes_of(plist::write_binary(*first)));
    if (!second || plist::write_xml(*second) != plist::write_xml(*first)) std::abort();
    return 0;
}
