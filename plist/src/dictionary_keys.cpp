/*
 * Collapses repeated keys in an entry list in place, choosing between two strategies by size.
 * Short lists are compared pairwise, with nothing allocated unless a repeat turns up; longer ones
 * are sorted through an index, so the entries keep their order until compaction. Both leave a list
 * without repeats untouched.
 */
#include "dictionary_keys.hpp"

#include <algorithm>
#include <cstdint>

namespace plist::detail {
namespace {

constexpr std::size_t linear_limit = 16;

void merge_small(std::vector<Dictionary::Entry>& entries) {
    for (std::size_t i = 1; i < entries.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (entries[i].first == entries[j].first) {
                Dictionary merged;
                for (auto& [key, value] : entries) merged.insert(std::move(key), std::move(value));
                entries = std::move(merged.entries());
                return;
            }
}

void merge_large(std::vector<Dictionary::Entry>& entries) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stability keeps equal keys in document order, so each group starts at the first occurrence
    // and ends at the last.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].first < entries[b].first; });

    std::vector<bool> dropped(entries.size(), false);
    bool any = false;
    for (std::size_t group = 0; group < order.size();) {
        std::size_t end = group + 1;
        while (end < order.size() && entries[order[end]].first == entries[order[group]].first) ++end;
        if (end - group > 1) {
            any = true;
            // With keys a, b, a the group holds indices 0 and 2: entry 0 takes the value of entry
            // 2, which is then dropped.
            entries[order[group]].second = std::move(entries[order[end - 1]].second);
            for (std::size_t i = group + 1; i < end; ++i) dropped[order[i]] = true;
        }
        group = end;
    }
    if (!any) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!dropped[i]) {
            // The guard avoids moving an entry onto itself.
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
    entries.resize(kept);
}

}  // namespace

void merge_duplicate_keys(std::vector<Dictionary::Entry>& entries) {
    if (entries.size() <= linear_limit) merge_small(entries);
    else merge_large(entries);
}

}  // namespace plist::detail
