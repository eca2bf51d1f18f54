#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gridlark::updater {

// A semantic version (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) ordered by semver precedence:
// build metadata is ignored, a pre-release sorts below its release.
class SemVer {
public:
    // Accepts an optional leading "v", as release tags often carry one.
    static std::optional<SemVer> parse(std::string_view text);

    std::strong_ordering operator<=>(const SemVer& other) const;
    bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }

private:
    std::uint64_t major_ = 0;
    std::uint64_t minor_ = 0;
    std::uint64_t patch_ = 0;
    std::vector<std::string> prerelease_;
};

}  // namespace gridlark::updater
