/*
 * Turns an XML property list into a Value. pugixml builds a tree, read() finds the element that
 * holds the value, and read_value() picks a reader by element name, with arrays and dictionaries
 * calling back into it for their children. Each reader fills the Value it is given and returns
 * false on trouble, after fail() has stored the error that read() finally returns. Nesting depth
 * is counted on the way down, and a dictionary is collected as a plain list of entries before
 * duplicates and UIDs are settled.
 */
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "dictionary_keys.hpp"
#include "number_text.hpp"
#include "plist/base64.hpp"
#include "plist/date_text.hpp"
#include "plist/plist.hpp"
#include "plist/utf8.hpp"
#include "utf.hpp"

namespace plist {
namespace {

// Whitespace-only text is kept when it is an element's only content: "<string> </string>".
constexpr unsigned parse_options = pugi::parse_default | pugi::parse_ws_pcdata_single;

bool is_text(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Empty text counts as blank.
bool is_blank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

class XmlReader {
public:
    Result<Value> read(std::span<const std::uint8_t> bytes) {
        // Owns the nodes and most of the text viewed below, so it must outlive the whole walk;
        // results are copied into the Value.
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_buffer(bytes.data(), bytes.size(), parse_options, pugi::encoding_auto);
        if (!parsed)
            return Error{ErrorKind::Malformed, std::string("XML: ") + parsed.description() + " at offset " +
                                                   std::to_string(parsed.offset)};
        pugi::xml_node root = document.document_element();
        if (!root) return Error{ErrorKind::Malformed, "XML: no root element"};
        // The <plist> wrapper is optional: any other root element is read as the value itself.
        if (std::strcmp(root.name(), "plist") == 0) {
            pugi::xml_node content;
            for (pugi::xml_node child : root.children()) {
                // The first child element becomes the content; a second element or any non-blank
                // text beside it is an error.
                if (child.type() == pugi::node_element && !content) content = child;
                else if (child.type() == pugi::node_element || (is_text(child) && !is_blank(child.value())))
                    return Error{ErrorKind::Malformed, "XML: <plist> must hold exactly one value"};
            }
            if (!content) return Error{ErrorKind::Malformed, "XML: <plist> holds no value"};
            root = content;
        }
        Value value;
        // Each path that returns false has gone through fail(), so error_ is set here. A new
        // failure path must do the same. The half-filled value is discarded.
        if (!read_value(root, value, 0)) return std::move(*error_);
        return value;
    }

private:
    // Returns false so that a caller can record the error and leave in one statement.
    bool fail(ErrorKind kind, std::string message) {
        error_ = Error{kind, "XML: " + std::move(message)};
        return false;
    }

    // The element's text: its character data and CDATA sections joined; no child elements.
    bool text_of(const pugi::xml_node& element, std::string_view& text) {
        const pugi::xml_node first = element.first_child();
        if (!first) {
            text = {};
            return true;
        }
        // The usual case, a single text node, is viewed in the document without copying.
        if (!first.next_sibling() && is_text(first)) {
            text = first.value();
            return true;
        }
        // Several nodes are joined: "a<![CDATA[b]]>c" arrives as three and becomes "abc". A lone
        // child element also ends up here and is refused.
        scratch_.clear();
        for (pugi::xml_node child : element.children()) {
            if (!is_text(child)) return fail(ErrorKind::Malformed, std::string("<") + element.name() + "> holds an element");
            scratch_ += child.value();
        }
        // This view lasts only until scratch_ is next changed, so callers must use or copy the
        // text before reading another element.
        text = scratch_;
        return true;
    }

    bool read_string(const pugi::xml_node& element, std::string& out) {
        std::string_view text;
        if (!text_of(element, text)) return false;
        // pugixml does not validate UTF-8, so bad bytes would otherwise reach the Value.
        if (!is_valid_utf8(text)) return fail(ErrorKind::Malformed, "text is not valid UTF-8");
        out.assign(text);
        return true;
    }

    bool read_value(const pugi::xml_node& element, Value& out, std::size_t depth) {
        const char* name = element.name();
        // The first letter narrows the string comparisons to a few; a name that matches none
        // leaves the switch and is reported as unknown.
        switch (name[0]) {
        case 'a':
            // Only containers add to the depth, so the outermost one is at depth 1 and scalars are
            // never refused for nesting.
            if (std::strcmp(name, "array") == 0) return read_array(element, out, depth + 1);
            break;
        case 'd':
            if (std::strcmp(name, "dict") == 0) return read_dictionary(element, out, depth + 1);
            if (std::strcmp(name, "date") == 0)
                return read_parsed<Date>(element, out, [](std::string_view text) {
                    return parse_date(detail::trim_whitespace(text));
                });
            if (std::strcmp(name, "data") == 0) return read_parsed<Data>(element, out, base64_decode);
            break;
        case 's':
            if (std::strcmp(name, "string") == 0) return read_string(element, out.storage().emplace<std::string>());
            break;
        case 'i':
            if (std::strcmp(name, "integer") == 0) return read_parsed<Integer>(element, out, detail::parse_integer);
            break;
        case 'r':
            if (std::strcmp(name, "real") == 0) return read_parsed<double>(element, out, detail::parse_real);
            break;
        case 't':
            // The comma operator stores the value and then returns true for success.
            if (std::strcmp(name, "true") == 0) return out.storage().emplace<bool>(true), true;
            break;
        case 'f':
            if (std::strcmp(name, "false") == 0) return out.storage().emplace<bool>(false), true;
            break;
        }
        return fail(ErrorKind::Malformed, std::string("unknown element <") + name + ">");
    }

    // Child elements of a container; blank text between them is layout, any other text an error.
    template <class Visit>
    bool for_each_child(const pugi::xml_node& container, Visit&& visit) {
        for (pugi::xml_node child : container.children()) {
            if (child.type() == pugi::node_element) {
                // The visitor has already recorded its error, so it is passed up without calling
                // fail() again.
                if (!visit(child)) return false;
            } else if (!is_text(child) || !is_blank(child.value())) {
                return fail(ErrorKind::Malformed, std::string("text inside <") + container.name() + ">");
            }
        }
        return true;
    }

    bool check_depth(std::size_t depth) {
        // Exactly max_depth nested containers are accepted. The test comes before the children are
        // visited, which bounds the recursion.
        if (depth > max_depth) return fail(ErrorKind::TooDeep, "nesting deeper than " + std::to_string(max_depth));
        return true;
    }

    bool read_array(const pugi::xml_node& element, Value& out, std::size_t depth) {
        if (!check_depth(depth)) return false;
        Array& array = out.storage().emplace<Array>();
        return for_each_child(element, [&](const pugi::xml_node& child) {
            // The new element is filled in place. Its reference stays valid because the recursion
            // adds nothing to this array.
            return read_value(child, array.emplace_back(), depth);
        });
    }

    bool read_dictionary(const pugi::xml_node& element, Value& out, std::size_t depth) {
        if (!check_depth(depth)) return false;
        std::vector<Dictionary::Entry> entries;
        // Children must alternate between key and value; this flag says which comes next.
        bool expect_key = true;
        const bool ok = for_each_child(element, [&](const pugi::xml_node& child) {
            if (expect_key) {
                if (std::strcmp(child.name(), "key") != 0)
                    return fail(ErrorKind::Malformed, std::string("<") + child.name() + "> where a <key> belongs");
                expect_key = false;
                // The entry is created with its key and an empty value slot, which the next child
                // fills through entries.back().
                return read_string(child, entries.emplace_back().first);
            }
            expect_key = true;
            // A second <key> in a row lands here and fails as an unknown element.
            return read_value(child, entries.back().second, depth);
        });
        if (!ok) return false;
        // The flag is false after the last child only if its key is still waiting for a value.
        if (!expect_key) return fail(ErrorKind::Malformed, "<key> without a value");
        // Must run before as_uid(), which looks for exactly one entry: a repeated CF$UID key is
        // first merged into one.
        detail::merge_duplicate_keys(entries);
        if (std::optional<Uid> uid = as_uid(entries)) {
            out.storage().emplace<Uid>(*uid);
            return true;
        }
        out.storage().emplace<Dictionary>().entries() = std::move(entries);
        return true;
    }

    // A dictionary is a UID only if its sole key is CF$UID with an integer from 0 to 2^64 - 1. So
    // 5 gives Uid 5, while -1 or a string leaves an ordinary dictionary.
    static std::optional<Uid> as_uid(const std::vector<Dictionary::Entry>& entries) {
        if (entries.size() != 1 || entries[0].first != "CF$UID") return std::nullopt;
        const Integer* number = entries[0].second.get_if<Integer>();
        if (!number || *number < 0 || *number > Integer{std::numeric_limits<std::uint64_t>::max()}) return std::nullopt;
        return Uid{static_cast<std::uint64_t>(*number)};
    }

    // Elements whose text is parsed into a scalar: <integer>, <real>, <date>, <data>.
    template <class T, class Parse>
    bool read_parsed(const pugi::xml_node& element, Value& out, Parse&& parse) {
        std::string_view text;
        if (!text_of(element, text)) return false;
        // T selects both the parser's result type and the alternative stored in the Value; nullopt
        // from the parser becomes an error quoting at most 40 bytes.
        std::optional<T> parsed = parse(text);
        if (!parsed)
            return fail(ErrorKind::Malformed,
                        std::string("bad <") + element.name() + "> \"" + std::string(text.substr(0, 40)) + "\"");
        out.storage().emplace<T>(std::move(*parsed));
        return true;
    }

    std::optional<Error> error_;
    // Joined text from text_of(), kept as a member so its memory is reused between elements.
    std::string scratch_;
};

}  // namespace

// A fresh reader for each call means no error or text is carried over.
Result<Value> read_xml(std::span<const std::uint8_t> bytes) { return XmlReader{}.read(bytes); }

}  // namespace plist
