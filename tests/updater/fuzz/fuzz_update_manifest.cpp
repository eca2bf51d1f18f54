// Feeds arbitrary bytes to every parser of what the update server sends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gridlark/updater/manifest.hpp"
#include "gridlark/updater/minisign.hpp"
#include "gridlark/updater/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gridlark::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // From the lowest version every well-formed manifest is an offer, so all of it is read.
    static const SemVer lowest = *SemVer::parse("0.0.0-0");
    (void)offer_from_manifest(text, lowest, "linux-x86_64");
    (void)minisign::parse_signature(text);
    (void)minisign::parse_public_key_setting(text);
    if (auto version = SemVer::parse(text)) (void)(*version < lowest);
    return 0;
}
