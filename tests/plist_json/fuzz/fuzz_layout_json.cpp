// Feeds arbitrary bytes, as the layout of an apply, through the conversion to the property list
// the phone receives. Whatever the conversion makes must come back unchanged from both of our
// writers, and a second trip through JSON must give the same property list.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "bytes_of.hpp"
#include "json_body.hpp"
#include "plist/plist.hpp"
#include "plist_json.hpp"

using gridlark::test::bytes_of;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto layout = nlohmann::json::parse(data, data + size, nullptr, false);
    // The apply endpoint refuses the same bodies before converting anything.
    if (layout.is_discarded() || gridlark::unsendable_layout_reason(layout)) return 0;

    const plist::Value icon_state = gridlark::json_to_plist_inner(layout);
    const auto from_binary = plist::read_binary(bytes_of(plist::write_binary(icon_state)));
    if (!from_binary || *from_binary != icon_state) std::abort();
    const auto from_xml = plist::read_xml(bytes_of(plist::write_xml(icon_state)));
    if (!from_xml || *from_xml != icon_state) std::abort();
    if (gridlark::json_to_plist_inner(gridlark::plist_to_json(icon_state)) != icon_state) std::abort();
    return 0;
}
