/*
 * Renders a property list as one line of text for log messages. describe starts with an empty
 * string that append and append_dictionary extend in place, calling each other for nested values.
 * The text is meant for reading and cannot be parsed back, since data appears only as its length.
 */
#include "wirrow/utils/describe_plist.hpp"

#include <cstdio>

#include "plist/date_text.hpp"
#include "plist/plist.hpp"

namespace wirrow {
namespace {

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        // A quote or backslash gets a backslash in front and is then added by the else branch
        // below.
        if (c == '"' || c == '\\') out += '\\';
        // char may be signed, and without the cast a UTF-8 byte such as 0xC3 would be negative and
        // be escaped as a control character. A newline becomes \x0A, so the output stays on one
        // line.
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Declared ahead because append_dictionary and append call each other.
void append(std::string& out, const plist::Value& value);

void append_dictionary(std::string& out, const plist::Dictionary& dictionary) {
    out += '{';
    bool first = true;
    for (const auto& [key, entry] : dictionary.entries()) {
        if (!first) out += ", ";
        first = false;
        append_string(out, key);
        out += ": ";
        append(out, entry);
    }
    out += '}';
}

void append(std::string& out, const plist::Value& value) {
    if (const auto* array = value.get_if<plist::Array>()) {
        out += '[';
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (i != 0) out += ", ";
            append(out, (*array)[i]);
        }
        out += ']';
    } else if (const auto* dictionary = value.get_if<plist::Dictionary>()) {
        append_dictionary(out, *dictionary);
    } else if (const auto* boolean = value.get_if<bool>()) {
        out += *boolean ? "true" : "false";
    } else if (const auto* data = value.get_if<plist::Data>()) {
        // Only the size is shown, so the pair record in a daemon reply is logged as a byte count.
        out += "<data " + std::to_string(data->size()) + " bytes>";
    } else if (const auto* date = value.get_if<plist::Date>()) {
        out += plist::format_date(*date);
    } else if (const auto* real = value.get_if<double>()) {
        char text[32];
        // 17 significant digits are enough to tell any two doubles apart.
        std::snprintf(text, sizeof text, "%.17g", *real);
        out += text;
    } else if (const auto* integer = value.get_if<plist::Integer>()) {
        out += plist::format_integer(*integer);
    } else if (const auto* string = value.get_if<std::string>()) {
        append_string(out, *string);
    } else if (const auto* uid = value.get_if<plist::Uid>()) {
        out += "UID(" + std::to_string(uid->value) + ")";
    }
}

}  // namespace

std::string describe(const plist::Value& value) {
    std::string out;
    append(out, value);
    return out;
}

std::string describe(const plist::Dictionary& dictionary) {
    std::string out;
    // Called directly, so the dictionary need not be wrapped in a Value first.
    append_dictionary(out, dictionary);
    return out;
}

}  // namespace wirrow
