/*
 * Answers requests from a table of assets held in memory. The target is reduced to an asset name,
 * which is looked up by binary search. An unknown name gets the index page rather than an error,
 * and 404 is left for a table without an index.
 */
#include "gridlark/http/static_files.hpp"

#include <algorithm>
#include <string>

#include "gridlark/http/request_target.hpp"
#include "gridlark/http/responses.hpp"

namespace gridlark {
namespace {

constexpr std::string_view index_name = "index.html";

// When the target does not parse, cuts it at the first '?', or keeps it whole if there is none.
std::string_view path_of(std::string_view target) {
    if (const auto url = parse_request_target(target)) return url->encoded_path();
    return target.substr(0, target.find('?'));
}

}  // namespace

// `assets` must be sorted by name in ascending order, or the binary search misses entries that are
// there.
const StaticAsset* find_asset(std::span<const StaticAsset> assets, std::string_view name) {
    const auto found = std::lower_bound(assets.begin(), assets.end(), name,
                                        [](const StaticAsset& asset, std::string_view key) { return asset.name < key; });
    return found != assets.end() && found->name == name ? &*found : nullptr;
}

StaticResponse serve_static(std::span<const StaticAsset> assets, std::string_view target) {
    std::string_view path = path_of(target);
    // "//app/main.js" becomes "app/main.js". For "/" the search finds nothing and answers npos,
    // which min turns into the full length, so the path ends up empty and stands for the index.
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
    std::string name{path.empty() ? index_name : path};
    std::replace(name.begin(), name.end(), '\\', '/');

    if (const StaticAsset* asset = find_asset(assets, name)) return borrowed_response(media_type_for(name), asset->bytes);
    if (const StaticAsset* index = find_asset(assets, index_name)) return borrowed_response("text/html", index->bytes);
    return empty_response<StaticResponse::body_type>(http::status::not_found);
}

}  // namespace gridlark
