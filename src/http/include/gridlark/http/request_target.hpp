#pragma once

#include <optional>
#include <string_view>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace gridlark {

// The request target as a URL: origin form ("/a/b?q") or absolute form ("http://h/a/b").
// nullopt for anything else, including malformed percent escapes.
inline std::optional<boost::urls::url_view> parse_request_target(std::string_view target) {
    if (auto origin = boost::urls::parse_origin_form(target)) return *origin;
    if (auto absolute = boost::urls::parse_absolute_uri(target)) return *absolute;
    return std::nullopt;
}

}  // namespace gridlark
