// Debian's libplist 2.2. Its readers and its XML writer return nothing, so success is judged by
// the trees and texts they leave: a tree must be there and hold every value of ours.
#include <cstdlib>
#include <span>

#include <plist/plist.h>

#include "contender.hpp"
#include "plist/plist.hpp"
#include "timing.hpp"

namespace bench {
namespace {

struct Tree {
    plist_t root = nullptr;
    Tree() = default;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() { plist_free(root); }
};

// plist_from_bin and plist_from_xml: both read `length` bytes into a new tree.
using Reader = void (*)(const char*, std::uint32_t, plist_t*);

void read_into(Tree& tree, Reader read, const std::string& text) {
    read(text.data(), static_cast<std::uint32_t>(text.size()), &tree.root);
}

// Whether `read` builds a tree from `text`; the tree is freed at once.
bool reads_a_tree(Reader read, const std::string& text) {
    Tree tree;
    read_into(tree, read, text);
    return tree.root != nullptr;
}

std::size_t count_nodes(plist_t node) {
    std::size_t count = 1;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i) count += count_nodes(plist_array_get_item(node, i));
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            std::free(key);
            if (!value) break;
            count += count_nodes(value);
        }
        std::free(iter);
    }
    return count;
}

// libplist's XML for `root`, or nothing when it wrote none.
std::optional<std::string> to_xml(plist_t root) {
    char* text = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &text, &length);
    if (!text || length == 0) {
        plist_to_xml_free(text);
        return std::nullopt;
    }
    std::string xml(text, length);
    plist_to_xml_free(text);
    return xml;
}

class Libplist final : public Contender {
public:
    explicit Libplist(const Fixture& fixture) : fixture_(fixture) {}

    const char* name() const override { return "libplist"; }

    std::optional<std::string> check() override {
        read_into(from_binary_, plist_from_bin, fixture_.binary);
        if (auto error = check_tree(from_binary_.root, "binary")) return error;
        Tree from_xml;
        read_into(from_xml, plist_from_xml, fixture_.xml);
        return check_tree(from_xml.root, "XML");
    }

    std::optional<double> seconds_per_run(Operation operation, double budget) override {
        bool ok = true;
        double seconds = 0;
        switch (operation) {
            case Operation::read_binary:
                seconds = bench::seconds_per_run([&] { ok &= reads_a_tree(plist_from_bin, fixture_.binary); }, budget);
                break;
            case Operation::read_xml:
                seconds = bench::seconds_per_run([&] { ok &= reads_a_tree(plist_from_xml, fixture_.xml); }, budget);
                break;
            case Operation::write_xml:
                seconds = bench::seconds_per_run([&] {
                    char* text = nullptr;
                    std::uint32_t length = 0;
                    plist_to_xml(from_binary_.root, &text, &length);
                    ok &= text != nullptr && length > 0;
                    plist_to_xml_free(text);
                }, budget);
                break;
        }
        return ok ? std::optional(seconds) : std::nullopt;
    }

private:
    // The tree read from the `form` file must hold what ours holds: same root, same number of
    // values, and its own XML must read back, with our reader, as the very same icon state.
    std::optional<std::string> check_tree(plist_t root, const std::string& form) const {
        const std::string prefix = "reading the " + form + " form: ";
        if (!root) return prefix + "no tree";
        const auto* state = fixture_.state.get_if<plist::Array>();
        if (plist_get_node_type(root) != PLIST_ARRAY || plist_array_get_size(root) != state->size())
            return prefix + "the root is not an array of " + std::to_string(state->size());
        if (const std::size_t nodes = count_nodes(root); nodes != fixture_.nodes)
            return prefix + std::to_string(nodes) + " values instead of " + std::to_string(fixture_.nodes);
        const auto xml = to_xml(root);
        if (!xml) return prefix + "plist_to_xml wrote nothing";
        const auto back = plist::read_xml({reinterpret_cast<const std::uint8_t*>(xml->data()), xml->size()});
        if (!back) return prefix + "its XML does not read: " + back.error().message;
        if (*back != fixture_.state) return prefix + "its XML holds other values than ours";
        return std::nullopt;
    }

    const Fixture& fixture_;
    Tree from_binary_;  // what write_xml writes
};

}  // namespace

std::unique_ptr<Contender> make_libplist(const Fixture& fixture) { return std::make_unique<Libplist>(fixture); }

}  // namespace bench
