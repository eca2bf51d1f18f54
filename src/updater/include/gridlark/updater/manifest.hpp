#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gridlark/updater/minisign.hpp"
#include "gridlark/updater/semver.hpp"
#include "gridlark/updater/update_error.hpp"

namespace gridlark::updater {

// A newer release for the running platform, as the manifest describes it.
struct UpdateOffer {
    std::string version;               // as the manifest spells it
    std::optional<std::string> notes;  // release notes, absent when the manifest has none
    std::string url;                   // https address of the signed executable
    minisign::Signature signature;
};

// An absolute https address with a host.
bool is_https_address(std::string_view address);

// The manifest's platform key of this build, "linux-x86_64" on a 64-bit PC.
std::string_view current_platform();

// No value when the manifest's version is not newer than `current`. Errors name what is wrong
// with the manifest; the platform entry is looked at only when the release is newer.
Result<std::optional<UpdateOffer>> offer_from_manifest(std::string_view manifest_text, const SemVer& current,
                                                       std::string_view platform);

}  // namespace gridlark::updater
