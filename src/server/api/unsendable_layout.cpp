// What keeps a layout from reaching the phone unchanged, found before anything is written.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gridlark/api/unsendable_layout.hpp"
#include "json_body.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

// The first character of `text` (valid UTF-8) that XML 1.0 does not allow, not even as a
// character reference: the C0 controls but tab, line feed and carriage return, U+FFFE and U+FFFF.
// Surrogates cannot occur in valid UTF-8 and every other character is allowed.
std::optional<char32_t> first_character_xml_refuses(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return byte;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF; EF only ever starts a three-byte sequence.
        if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xBE) return 0xFFFE;
            if (last == 0xBF) return 0xFFFF;
        }
    }
    return std::nullopt;
}

std::string code_point_text(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

class LayoutWalk {
public:
    explicit LayoutWalk(const std::set<std::string>& wide_integers) : wide_integers_(wide_integers) {}

    // Depth-first from `value`, whose pointer is in `pointer_`; nlohmann keeps object members
    // sorted by key, so they come in key order.
    std::optional<std::string> first_problem(const json& value) {
        if (value.is_string()) {
            if (auto c = first_character_xml_refuses(value.get_ref<const std::string&>()))
                return "Text at " + pointer_.to_string() + " contains " + code_point_text(*c) + ", which the phone cannot receive";
        } else if (value.is_number_float()) {
            if (!wide_integers_.empty() && wide_integers_.contains(pointer_.to_string()))
                return "Number at " + pointer_.to_string() + " cannot be sent to the phone exactly";
        } else if (value.is_object()) {
            for (const auto& [key, member] : value.items()) {
                if (auto c = first_character_xml_refuses(key))
                    return "A key at " + pointer_.to_string() + " contains " + code_point_text(*c) + ", which the phone cannot receive";
                if (auto problem = first_problem_below(key, member)) return problem;
            }
        } else if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i)
                if (auto problem = first_problem_below(std::to_string(i), value[i])) return problem;
        }
        return std::nullopt;
    }

private:
    std::optional<std::string> first_problem_below(std::string token, const json& child) {
        pointer_.push_back(std::move(token));
        auto problem = first_problem(child);
        pointer_.pop_back();
        return problem;
    }

    const std::set<std::string>& wide_integers_;
    json::json_pointer pointer_;
};

// Follows the JSON Pointer of every value while nlohmann's parser reads a document, noting the
// integers it can keep only as doubles: written without fraction or exponent, yet parsed as one.
// One pointer serves every level: a level adds only its own reference token, so the memory grows
// with the document, not with the square of its depth. A pointer's text is made only for a finding.
class WideIntegerFinder final : public nlohmann::json_sax<json> {
public:
    std::set<std::string> take() && { return std::move(found_); }

    bool null() override { return value_read(); }
    bool boolean(bool) override { return value_read(); }
    bool number_integer(number_integer_t) override { return value_read(); }
    bool number_unsigned(number_unsigned_t) override { return value_read(); }
    bool number_float(number_float_t, const string_t& text) override {
        if (text.find_first_of(".eE") == string_t::npos) found_.insert(child_pointer());
        return value_read();
    }
    bool string(string_t&) override { return value_read(); }
    bool binary(binary_t&) override { return value_read(); }

    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& key) override {
        Level& object = levels_.back();
        object.key = key;
        // The parser keeps the last of repeated members; what an earlier one held is gone.
        if (!object.keys.insert(key).second && !found_.empty()) forget_below(child_pointer());
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) override { return false; }

private:
    struct Level {
        bool is_array = false;
        std::size_t index = 0;           // of the value being read, in an array
        std::string key;                 // of the member being read, in an object
        std::set<std::string> keys;
    };

    // The pointer of the value being read in the innermost container; its own for the document.
    std::string child_pointer() const {
        if (levels_.empty()) return {};
        return (pointer_ / child_token(levels_.back())).to_string();
    }

    static std::string child_token(const Level& level) { return level.is_array ? std::to_string(level.index) : level.key; }

    bool open(bool is_array) {
        if (!levels_.empty()) pointer_.push_back(child_token(levels_.back()));
        levels_.push_back(Level{is_array, 0, {}, {}});
        return true;
    }
    bool close() {
        levels_.pop_back();
        if (!levels_.empty()) pointer_.pop_back();
        return value_read();
    }
    // The next value of an array has the next index.
    bool value_read() {
        if (!levels_.empty() && levels_.back().is_array) ++levels_.back().index;
        return true;
    }

    // Sorted, the pointers below `pointer` follow `pointer` + "/" as one run.
    void forget_below(const std::string& pointer) {
        found_.erase(pointer);
        const std::string below = pointer + "/";
        auto first = found_.lower_bound(below);
        auto last = first;
        while (last != found_.end() && last->starts_with(below)) ++last;
        found_.erase(first, last);
    }

    json::json_pointer pointer_;  // of the innermost container
    std::vector<Level> levels_;
    std::set<std::string> found_;
};

}  // namespace

std::optional<std::string> unsendable_layout_reason(const json& raw, const std::set<std::string>& wide_integers) {
    if (nested_deeper_than(raw, max_json_depth)) return std::string(layout_too_deep_text);
    return LayoutWalk(wide_integers).first_problem(raw);
}

std::set<std::string> integers_beyond_64_bits(std::string_view document, std::string_view base) {
    WideIntegerFinder finder;
    json::sax_parse(document, &finder);
    std::set<std::string> below_base;
    for (const std::string& pointer : std::move(finder).take()) {
        if (pointer.starts_with(base) && (pointer.size() == base.size() || pointer[base.size()] == '/'))
            below_base.insert(pointer.substr(base.size()));
    }
    return below_base;
}

}  // namespace gridlark
