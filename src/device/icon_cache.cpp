/*
 * Keeps icon texts up to a total of max_bytes_, dropping the least recently used first: the list
 * runs from newest to oldest use, and the index points into it.
 */
#include "gridlark/device/icon_cache.hpp"

namespace gridlark {

const std::string* IconCache::use(const std::string& bundle_id) {
    const auto found = index_.find(bundle_id);
    if (found == index_.end()) return nullptr;
    // Splicing moves the node without invalidating the iterator held in the index.
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->second;
}

const std::string* IconCache::find(const std::string& bundle_id) const {
    const auto found = index_.find(bundle_id);
    return found == index_.end() ? nullptr : &found->second->second;
}

void IconCache::insert(const std::string& bundle_id, std::string base64) {
    if (const auto found = index_.find(bundle_id); found != index_.end()) erase(found->second);
    // Guarantees that the loop below ends before the list runs empty. With a limit of 100, adding
    // 40 drops entries until at most 60 remain.
    if (base64.size() > max_bytes_) return;
    while (bytes_ + base64.size() > max_bytes_) erase(std::prev(entries_.end()));
    bytes_ += base64.size();
    entries_.emplace_front(bundle_id, std::move(base64));
    index_.emplace(bundle_id, entries_.begin());
}

void IconCache::clear() {
    index_.clear();
    entries_.clear();
    bytes_ = 0;
}

void IconCache::erase(std::list<Entry>::iterator entry) {
    bytes_ -= entry->second.size();
    // The key lives in the list node, so the index entry goes first.
    index_.erase(entry->first);
    entries_.erase(entry);
}

}  // namespace gridlark
