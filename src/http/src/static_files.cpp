#include "gridlark/http/static_files.hpp"

#include <algorithm>
#include <string>

#include "gridlark/http/request_target.hpp"

namespace gridlark {
namespace {

constexpr std::string_view index_name = "index.html";

std::string_view path_of(std::string_view target) {
    if (const auto url = parse_request_target(target)) return url->encoded_path();
    return target.substr(0, target.find('?'));
}

StaticResponse file_response(const StaticAsset& asset, std::string_view media_type) {
    StaticResponse response{http::status::ok, 11};
    response.set(http::field::content_type, media_type);
    response.body() = {asset.bytes.data(), asset.bytes.size()};
    response.prepare_payload();
    return response;
}

}  // namespace

const StaticAsset* find_asset(std::span<const StaticAsset> assets, std::string_view name) {
    const auto found = std::lower_bound(assets.begin(), assets.end(), name,
                                        [](const StaticAsset& asset, std::string_view key) { return asset.name < key; });
    return found != assets.end() && found->name == name ? &*found : nullptr;
}

StaticResponse serve_static(std::span<const StaticAsset> assets, std::string_view target) {
    std::string_view path = path_of(target);
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
    std::string name{path.empty() ? index_name : path};
    std::replace(name.begin(), name.end(), '\\', '/');

    if (const StaticAsset* asset = find_asset(assets, name)) return file_response(*asset, media_type_for(name));
    if (const StaticAsset* index = find_asset(assets, index_name)) return file_response(*index, "text/html");
    StaticResponse not_found{http::status::not_found, 11};
    not_found.prepare_payload();
    return not_found;
}

}  // namespace gridlark
