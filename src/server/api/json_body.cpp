/*
 * Checks JSON request bodies for the API: read_json_body yields either the parsed value or a
 * finished plain-text error response, and nested_deeper_than measures a parsed value before
 * recursive code walks it.
 */
#include "json_body.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace gridlark {

using json = nlohmann::json;

namespace {

// "application/json", "application/json; charset=utf-8", "application/ld+json" ...
bool is_json_content_type(std::string_view value) {
    // Without a semicolon find gives npos, and substr then takes the whole value.
    std::string type(value.substr(0, value.find(';')));
    // The lambda takes unsigned char because tolower on a negative char is undefined behaviour.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.erase(type.begin());
    return type == "application/json" || (type.starts_with("application/") && type.ends_with("+json"));
}

}  // namespace

boost::system::result<json, Response> read_json_body(const Request& request) {
    const auto content_type = request.find(http::field::content_type);
    if (content_type == request.end() || !is_json_content_type(content_type->value()))
        return {boost::system::in_place_error,
                text_response(http::status::unsupported_media_type, "Expected request with `Content-Type: application/json`")};
    try {
        return {boost::system::in_place_value, json::parse(request.body())};
    } catch (const json::exception& error) {
        return {boost::system::in_place_error,
                text_response(http::status::bad_request, std::string("Failed to parse the request body as JSON: ") + error.what())};
    }
}

bool nested_deeper_than(const json& value, std::size_t depth) {
    // An explicit stack replaces recursion, so a deep body cannot exhaust the call stack here. The
    // outermost array or object is level 1 and scalars are skipped: with depth 1, [1] passes and
    // [[]] is too deep.
    std::vector<std::pair<const json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [current, level] = pending.back();
        pending.pop_back();
        if (!current->is_structured()) continue;
        if (level > depth) return true;
        for (const auto& child : *current) pending.emplace_back(&child, level + 1);
    }
    return false;
}

}  // namespace gridlark
