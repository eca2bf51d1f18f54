/*
 * Converts property lists to JSON and back by walking the value tree recursively, with one visitor
 * overload or switch case per kind of value. The two directions are not exact inverses: data comes
 * back as its base64 text, and a NaN, having become null, comes back as an empty string. On the
 * way back only the dictionary key handed down with a string can mark it as a possible date.
 */
#include "gridlark/plist_json.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "plist/base64.hpp"
#include "plist/date_text.hpp"

namespace gridlark {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 3> date_keys = {"created_at", "expires_at", "iconModDate"};
constexpr std::size_t shortest_date_text = 20;  // "2024-05-01T10:20:30Z"

json integer_to_json(plist::Integer value) {
    constexpr auto int64_min = static_cast<plist::Integer>(std::numeric_limits<std::int64_t>::min());
    constexpr auto uint64_max = static_cast<plist::Integer>(std::numeric_limits<std::uint64_t>::max());
    // The range test must precede the casts, which would wrap silently. Negative values go out
    // signed and the rest unsigned, so both -1 and 18446744073709551615 survive, while
    // 18446744073709551616 becomes 0.
    if (value < int64_min || value > uint64_max) return 0;
    if (value < 0) return static_cast<std::int64_t>(value);
    return static_cast<std::uint64_t>(value);
}

bool becomes_date(std::optional<std::string_view> key, std::string_view text) {
    if (!key || std::find(date_keys.begin(), date_keys.end(), *key) == date_keys.end()) return false;
    // A cheap filter only; parse_date has the last word. The length test comes first and also
    // keeps back() away from an empty string.
    return text.size() >= shortest_date_text && text.find('T') != std::string_view::npos && text.back() == 'Z';
}

}  // namespace

json plist_to_json(const plist::Value& value) {
    struct Visitor {
        json operator()(const plist::Array& array) const {
            json out = json::array();
            for (const auto& element : array) out.push_back(plist_to_json(element));
            return out;
        }
        json operator()(const plist::Dictionary& dictionary) const {
            json out = json::object();
            // Assigning by key means that a later entry replaces an earlier one with the same key.
            for (const auto& [key, element] : dictionary.entries()) out[key] = plist_to_json(element);
            return out;
        }
        json operator()(bool b) const { return b; }
        json operator()(const plist::Data& data) const { return plist::base64_encode(data); }
        json operator()(const plist::Date& date) const { return plist::format_date(date); }
        // JSON has no notation for NaN or infinity.
        json operator()(double real) const { return std::isfinite(real) ? json(real) : json(nullptr); }
        json operator()(plist::Integer integer) const { return integer_to_json(integer); }
        json operator()(const std::string& text) const { return text; }
        json operator()(plist::Uid uid) const { return uid.value; }
    };
    return std::visit(Visitor{}, value.storage());
}

plist::Value json_to_plist_inner(const json& value, std::optional<std::string_view> key) {
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_unsigned:
        return value.get<std::uint64_t>();
    case json::value_t::number_integer:
        return value.get<std::int64_t>();
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        // Text that passes the filter but does not parse is kept as the string it was.
        if (becomes_date(key, text))
            if (auto date = plist::parse_date(text)) return *date;
        return text;
    }
    case json::value_t::array: {
        plist::Array out;
        out.reserve(value.size());
        // No key is passed on, so date text inside an array stays a string even when the array
        // itself stands under "created_at".
        for (const auto& element : value) out.push_back(json_to_plist_inner(element));
        return out;
    }
    case json::value_t::object: {
        plist::Dictionary out;
        out.entries().reserve(value.size());
        for (const auto& [member, element] : value.items()) out.entries().emplace_back(member, json_to_plist_inner(element, member));
        return out;
    }
    case json::value_t::binary: {
        const auto& bytes = value.get_binary();
        return plist::Data(bytes.begin(), bytes.end());
    }
    case json::value_t::null:
    case json::value_t::discarded:
        break;
    }
    return std::string{};
}

}  // namespace gridlark
