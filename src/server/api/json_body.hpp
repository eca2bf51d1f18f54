#pragma once

#include <cstddef>
#include <string_view>

#include <boost/system/result.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/http/responses.hpp"

namespace gridlark {

// Reads a request body as JSON the way the API always has: without a JSON content type the
// answer is 415, a body that does not parse gets 400; both with a plain-text reason.
boost::system::result<nlohmann::json, Response> read_json_body(const Request& request);

// Deeper values are refused before anything walks them recursively (conversion, serialisation).
inline constexpr std::size_t max_json_depth = 512;
bool nested_deeper_than(const nlohmann::json& value, std::size_t depth);
inline constexpr std::string_view layout_too_deep_text = "Layout nested too deeply";

}  // namespace gridlark
