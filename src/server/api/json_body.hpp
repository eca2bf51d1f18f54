#pragma once

#include <cstddef>
#include <optional>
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

// Why a layout cannot go to the phone as it is, or nothing when it can. The phone receives XML,
// which has no form for U+0000, so text holding it would arrive cut short.
std::optional<std::string_view> unsendable_layout_reason(const nlohmann::json& raw);

// The layout answer: dock = element 0 (or []), pages = the rest, raw = the whole array.
nlohmann::json layout_response_body(const nlohmann::json& raw);

}  // namespace gridlark
