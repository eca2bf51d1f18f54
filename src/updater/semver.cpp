/*
 * Parses version strings strictly and orders them by semantic version precedence. `parse` takes
 * the text apart from the right: build metadata, then pre-release identifiers, then the three core
 * numbers. Build metadata is checked but not stored, so it has no part in the ordering. The
 * comparison relies on what `parse` has checked, above all that numeric identifiers have no
 * leading zeros.
 */
#include "gridlark/updater/semver.hpp"

#include <algorithm>
#include <charconv>

namespace gridlark::updater {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A numeric part: digits only, no leading zero, fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number past 64 bits, such as 18446744073709551616, is reported by `from_chars` through
    // `ec` and refused rather than wrapped.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// callers' checks then refuse them. The views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_numeric = is_digits(a);
    const bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Validated without leading zeros, so the longer one is the larger number.
        if (a.size() != b.size()) return a.size() <=> b.size();
        // With equal lengths, text order is number order, so identifiers too long for any integer
        // type still compare correctly: "9" is below "10" by length, "12" below "13" by text.
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below one with letters or hyphens, so "1" comes before "alpha".
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);

    // Build metadata goes first because it may contain a hyphen. Otherwise "1.0.0+a-b" would be
    // read as having the pre-release "b".
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = split(text.substr(plus + 1), '.');
        if (!std::all_of(build.begin(), build.end(), is_identifier)) return std::nullopt;
        text = text.substr(0, plus);
    }

    SemVer version;
    // Only the first hyphen separates: "1.0.0-rc-1.2" has the identifiers "rc-1" and "2".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto identifier : split(text.substr(dash + 1), '.')) {
            if (!is_identifier(identifier)) return std::nullopt;
            if (is_digits(identifier) && identifier.size() > 1 && identifier.front() == '0') return std::nullopt;
            version.prerelease_.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }

    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = parse_number(core[0]);
    auto minor = parse_number(core[1]);
    auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major_ = *major;
    version.minor_ = *minor;
    version.patch_ = *patch;
    return version;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
    if (auto c = major_ <=> other.major_; c != 0) return c;
    if (auto c = minor_ <=> other.minor_; c != 0) return c;
    if (auto c = patch_ <=> other.patch_; c != 0) return c;

    // A release outranks any of its pre-releases.
    if (prerelease_.empty() || other.prerelease_.empty()) return prerelease_.empty() <=> other.prerelease_.empty();

    const auto common = std::min(prerelease_.size(), other.prerelease_.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto c = compare_identifiers(prerelease_[i], other.prerelease_[i]); c != 0) return c;
    }
    // All shared identifiers are equal, so the longer list wins: "1.0.0-rc" is below "1.0.0-rc.1".
    return prerelease_.size() <=> other.prerelease_.size();
}

}  // namespace gridlark::updater
