#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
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

// Why a layout cannot go to the phone as it is, or nothing when it can. The phone receives XML 1.0,
// which has no form at all for most control characters, U+FFFE and U+FFFF; a property list's
// integers hold 64 bits, and a real cannot stand for an integer. Only the first problem met is
// named, walking `raw` depth-first with object members in key order (each key before its value),
// at its JSON Pointer into `raw`. `wide_integers` holds the pointers of the integers too large for
// 64 bits, which only the JSON text shows (see integers_beyond_64_bits).
std::optional<std::string> unsendable_layout_reason(const nlohmann::json& raw,
                                                    const std::set<std::string>& wide_integers = {});

// The JSON Pointers, relative to `base` (a pointer into the document), of the integers written in
// `document` that no 64-bit integer holds. A parsed value keeps such a number only as the nearest
// double, indistinguishable from a real. `document` must be JSON that parses.
std::set<std::string> integers_beyond_64_bits(std::string_view document, std::string_view base);

// The layout answer: dock = element 0 (or []), pages = the rest, raw = the whole array.
nlohmann::json layout_response_body(const nlohmann::json& raw);

}  // namespace gridlark
