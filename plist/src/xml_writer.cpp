/*
 * Writes a Value as an XML property list into one growing string. finish() puts the header and
 * footer around a recursive walk in which write() indents and std::visit picks the write_kind()
 * overload for the stored type. Each overload starts just after the indentation and ends with a
 * newline, so containers can place children without knowing their kind. Text of strings, keys and
 * dates passes through append_escaped(); numbers and base64 are written directly.
 */
#include <array>
#include <string_view>
#include <type_traits>

#include "number_text.hpp"
#include "plist/base64.hpp"
#include "plist/date_text.hpp"
#include "plist/plist.hpp"

namespace plist {
namespace {

constexpr std::string_view header =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view footer = "</plist>\n";
constexpr std::size_t base64_line_length = 76;

// Built at compile time and indexed by byte. Bytes from 0x80 up stay false, so multi-byte UTF-8
// passes through unchanged.
constexpr std::array<bool, 256> needs_escape = [] {
    std::array<bool, 256> table{};
    for (unsigned char c = 0; c < ' '; ++c) table[c] = c != '\t' && c != '\n';
    table['&'] = table['<'] = table['>'] = true;
    return table;
}();

class XmlWriter {
public:
    // Moves the output away at the end, so a writer serves for one document. The top value sits at
    // depth 0, level with the <plist> tag.
    std::string finish(const Value& value) {
        out_.append(header);
        write(value, 0);
        out_.append(footer);
        return std::move(out_);
    }

private:
    void indent(std::size_t depth) { out_.append(depth, '\t'); }

    // Text is written as it stands apart from the markup characters; "\r" and other control
    // characters become character references so a reader's line-end handling cannot change them.
    void append_escaped(std::string_view text) {
        // Marks the start of the run not yet copied. Plain text is appended in whole runs, not
        // byte by byte.
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!needs_escape[c]) continue;
            out_.append(text.data() + start, i - start);
            start = i + 1;
            switch (c) {
            case '&': out_ += "&amp;"; break;
            case '<': out_ += "&lt;"; break;
            case '>': out_ += "&gt;"; break;
            default: {
                constexpr char hex[] = "0123456789ABCDEF";
                out_ += "&#x";
                // The leading digit is left out when it would be zero: "\r" (13) becomes "&#xD;"
                // and 0x1F becomes "&#x1F;".
                if (c >= 16) out_ += hex[c >> 4];
                out_ += hex[c & 15];
                out_ += ';';
            }
            }
        }
        // Copies what follows the last escape, or the whole text if there was none.
        out_.append(text.data() + start, text.size() - start);
    }

    void element(std::string_view tag, std::string_view text) {
        out_ += '<';
        out_ += tag;
        out_ += '>';
        append_escaped(text);
        out_ += "</";
        out_ += tag;
        out_ += ">\n";
    }

    void write(const Value& value, std::size_t depth) {
        indent(depth);
        // The visitor passes the exact stored type, so bool, double and Integer each reach their
        // own overload without conversion.
        std::visit([&](const auto& v) { write_kind(v, depth); }, value.storage());
    }

    void write_kind(const Array& array, std::size_t depth) {
        // An empty array is one self-closing tag, which avoids an opening and closing line with
        // nothing between them.
        if (array.empty()) {
            out_ += "<array/>\n";
            return;
        }
        out_ += "<array>\n";
        for (const Value& element : array) write(element, depth + 1);
        indent(depth);
        out_ += "</array>\n";
    }

    void write_kind(const Dictionary& dictionary, std::size_t depth) {
        if (dictionary.empty()) {
            out_ += "<dict/>\n";
            return;
        }
        out_ += "<dict>\n";
        for (const auto& [key, value] : dictionary.entries()) {
            indent(depth + 1);
            // element() does not indent, hence the call before it, whereas write() below indents
            // for itself.
            element("key", key);
            write(value, depth + 1);
        }
        indent(depth);
        out_ += "</dict>\n";
    }

    void write_kind(bool value, std::size_t) { out_ += value ? "<true/>\n" : "<false/>\n"; }

    void write_kind(const Data& data, std::size_t depth) {
        out_ += "<data>\n";
        const std::string encoded = base64_encode(data);
        // 76 characters hold 57 bytes of data. Empty data runs no iteration and leaves just the
        // two tags.
        for (std::size_t i = 0; i < encoded.size(); i += base64_line_length) {
            indent(depth);
            // append() stops at the end of the string, so a shorter last line needs no special
            // case.
            out_.append(encoded, i, base64_line_length);
            out_ += '\n';
        }
        indent(depth);
        out_ += "</data>\n";
    }

    void write_kind(const Date& date, std::size_t) { element("date", format_date(date)); }

    void write_kind(double value, std::size_t) {
        out_ += "<real>";
        // Infinity is written with its sign, "+infinity"; parse_real() strips that plus when
        // reading it back.
        detail::append_real(out_, value);
        out_ += "</real>\n";
    }

    void write_kind(Integer value, std::size_t) {
        out_ += "<integer>";
        detail::append_integer(out_, value);
        out_ += "</integer>\n";
    }

    void write_kind(const std::string& text, std::size_t) { element("string", text); }

    // A UID has no element of its own; Apple writes it as a dictionary with the single key "CF$UID".
    void write_kind(Uid uid, std::size_t depth) {
        out_ += "<dict>\n";
        indent(depth + 1);
        out_ += "<key>CF$UID</key>\n";
        indent(depth + 1);
        // Calls the integer overload directly because the line is already indented; write() would
        // indent it twice. Integer holds the full unsigned 64-bit range, so large UIDs stay
        // positive.
        write_kind(Integer{uid.value}, depth + 1);
        indent(depth);
        out_ += "</dict>\n";
    }

    std::string out_;
};

}  // namespace

std::string write_xml(const Value& value) { return XmlWriter{}.finish(value); }

}  // namespace plist
