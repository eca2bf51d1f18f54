/*
 * Turns the text of an update manifest into an offer, or into no value when its release is not
 * newer. offer_from_manifest checks one field after another and stops at the first problem, so the
 * version is settled before the notes, platform entry, address and signature are looked at. The
 * signature is only parsed here; minisign::verify_file matches it against a file.
 */
#include "gridlark/updater/manifest.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

namespace gridlark::updater {
namespace {

using nlohmann::json;

UpdateError invalid_manifest(std::string_view why) { return fail("Invalid update manifest: " + std::string(why)); }

// `object` must be a JSON object and outlive the returned pointer. An absent name gives nullptr,
// but a JSON null gives a valid pointer, so callers test the type too.
const json* member(const json& object, std::string_view name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

bool is_https_address(std::string_view address) {
    auto url = boost::urls::parse_absolute_uri(address);
    return url && url->scheme_id() == boost::urls::scheme::https && !url->host().empty();
}

std::string_view current_platform() {
#if defined(__linux__) && defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
    return "linux-aarch64";
#else
#error "No update platform name for this target"
#endif
}

Result<std::optional<UpdateOffer>> offer_from_manifest(std::string_view manifest_text, const SemVer& current,
                                                       std::string_view platform) {
    // The last argument turns parse exceptions off; malformed text gives a discarded value
    // instead.
    const auto manifest = json::parse(manifest_text, nullptr, false);
    if (manifest.is_discarded()) return invalid_manifest("not JSON");
    if (!manifest.is_object()) return invalid_manifest("not a JSON object");

    const auto* version = member(manifest, "version");
    if (!version || !version->is_string()) return invalid_manifest("\"version\" is missing");
    const auto offered = SemVer::parse(version->get_ref<const std::string&>());
    if (!offered) return invalid_manifest("\"version\" is not a semantic version");
    // An empty optional is a success, unlike an error. If 1.4.0 is running, an offered 1.4.0 or
    // 1.3.9 ends here, even when the rest of the manifest is malformed.
    if (*offered <= current) return std::optional<UpdateOffer>{};

    UpdateOffer offer;
    offer.version = version->get<std::string>();

    // A null "notes" counts as absent; any other non-string value rejects the manifest.
    if (const auto* notes = member(manifest, "notes"); notes && !notes->is_null()) {
        if (!notes->is_string()) return invalid_manifest("\"notes\" is not text");
        offer.notes = notes->get<std::string>();
    }

    const auto* platforms = member(manifest, "platforms");
    if (!platforms || !platforms->is_object()) return invalid_manifest("\"platforms\" is missing");
    const auto* release = member(*platforms, platform);
    if (!release) return fail("The update manifest has no release for " + std::string(platform));
    if (!release->is_object()) {
        return invalid_manifest("the release for " + std::string(platform) + " is not an object");
    }

    const auto* url = member(*release, "url");
    if (!url || !url->is_string()) return invalid_manifest("the release has no \"url\"");
    offer.url = url->get<std::string>();
    if (!is_https_address(offer.url)) return fail("The update manifest names a non-HTTPS address: " + offer.url);

    const auto* signature = member(*release, "signature");
    // An empty signature is reported as unsigned rather than as a malformed signature.
    if (!signature || !signature->is_string() || signature->get_ref<const std::string&>().empty()) {
        return fail("The update is not signed");
    }
    auto parsed = minisign::parse_signature(signature->get_ref<const std::string&>());
    if (!parsed) return parsed.error();
    offer.signature = std::move(*parsed);

    return std::optional<UpdateOffer>{std::move(offer)};
}

}  // namespace gridlark::updater
