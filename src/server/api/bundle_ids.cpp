/*
 * Gathers the app identifiers of a layout into one set, so an app placed twice counts once.
 * collect_bundle_ids walks the outer lists and hands each item to collect_ids_from_item, which
 * calls itself for the items nested inside. Values of an unexpected type are passed over.
 */
#include "gridlark/api/bundle_ids.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

const json* non_empty_string(const json& item, const char* member) {
    const auto it = item.find(member);
    return it != item.end() && it->is_string() && !it->get_ref<const std::string&>().empty() ? &*it : nullptr;
}

}  // namespace

BundleIds collect_bundle_ids(const json& layout) {
    BundleIds ids;
    if (!layout.is_array()) return ids;
    for (const auto& list : layout)
        if (list.is_array())
            for (const auto& item : list) collect_ids_from_item(item, ids);
    return ids;
}

void collect_ids_from_item(const json& item, BundleIds& ids) {
    if (!item.is_object()) return;
    if (const json* id = non_empty_string(item, "bundleIdentifier")) ids.insert(id->get<std::string>());
    // The fallback needs bundleIdentifier to be absent: an item where that member is present but
    // empty or not text adds neither of the two.
    if (const json* id = non_empty_string(item, "displayIdentifier"); id && !item.contains("bundleIdentifier"))
        ids.insert(id->get<std::string>());
    if (const json* id = non_empty_string(item, "containerBundleIdentifier")) ids.insert(id->get<std::string>());

    if (const auto pages = item.find("iconLists"); pages != item.end() && pages->is_array())
        for (const auto& page : *pages)
            if (page.is_array())
                for (const auto& entry : page) collect_ids_from_item(entry, ids);
    if (const auto elements = item.find("elements"); elements != item.end() && elements->is_array())
        for (const auto& entry : *elements) collect_ids_from_item(entry, ids);
}

}  // namespace gridlark
