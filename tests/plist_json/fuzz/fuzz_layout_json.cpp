// Feeds arbitrary bytes, as the layout of an apply, through the conversion to the property list
// the phone receives. Whatever the conversion makes must come back unchanged from both of our
// writers, and a second trip through JSON must give the same property list. Our own XML reader
// is lenient, so the XML the phone gets is also checked against XML 1.0's characters.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <boost/locale/utf.hpp>
#include <nlohmann/json.hpp>

#include "bytes_of.hpp"
#include "gridlark/api/unsendable_layout.hpp"
#include "plist/plist.hpp"
#include "gridlark/plist_json.hpp"

using gridlark::test::bytes_of;

namespace {

// XML 1.0's Char production.
bool xml_allows(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Every character of `document` is one XML 1.0 allows, and so is every one it refers to:
// a character reference cannot spell what the document may not hold.
bool only_xml_characters(std::string_view document) {
    using utf8 = boost::locale::utf::utf_traits<char>;
    for (auto at = document.begin(); at != document.end();) {
        const boost::locale::utf::code_point c = utf8::decode(at, document.end());
        if (c == boost::locale::utf::illegal || c == boost::locale::utf::incomplete || !xml_allows(c)) return false;
    }
    for (std::size_t at = document.find("&#"); at != std::string_view::npos; at = document.find("&#", at + 2)) {
        std::string_view reference = document.substr(at + 2);
        const int base = reference.starts_with('x') ? 16 : 10;
        if (base == 16) reference.remove_prefix(1);
        std::uint32_t c = 0;
        const auto [end, error] = std::from_chars(reference.data(), reference.data() + reference.size(), c, base);
        if (error != std::errc{} || end == reference.data() + reference.size() || *end != ';' || !xml_allows(c))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto layout = nlohmann::json::parse(data, data + size, nullptr, false);
    // The apply endpoint refuses the same bodies before converting anything.
    if (layout.is_discarded()) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (gridlark::unsendable_layout_reason(layout, gridlark::integers_beyond_64_bits(text, ""))) return 0;

    const plist::Value icon_state = gridlark::json_to_plist_inner(layout);
    const auto from_binary = plist::read_binary(bytes_of(plist::write_binary(icon_state)));
    if (!from_binary || *from_binary != icon_state) std::abort();
    const std::string xml = plist::write_xml(icon_state);
    if (!only_xml_characters(xml)) std::abort();
    const auto from_xml = plist::read_xml(bytes_of(xml));
    if (!from_xml || *from_xml != icon_state) std::abort();
    if (gridlark::json_to_plist_inner(gridlark::plist_to_json(icon_state)) != icon_state) std::abort();
    return 0;
}
