#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace gridlark {

// The app icons fetched from the phone: bundle identifier to the base64 text of its PNG. Bounded
// by the size of that text: an insert beyond `max_bytes` drops the least recently used icons.
class IconCache {
public:
    static constexpr std::size_t default_max_bytes = std::size_t{64} << 20;

    explicit IconCache(std::size_t max_bytes = default_max_bytes) : max_bytes_(max_bytes) {}
    // The index points into the list, which a move keeps and a copy would not.
    IconCache(IconCache&&) = default;
    IconCache& operator=(IconCache&&) = default;
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // The icon, now the most recently used; nullptr when it is not cached.
    const std::string* use(const std::string& bundle_id);
    // The icon as it is, for a reader that may not change the order; nullptr when not cached.
    const std::string* find(const std::string& bundle_id) const;
    bool contains(const std::string& bundle_id) const { return index_.contains(bundle_id); }

    // Keeps the icon as the most recently used, replacing an older one of the same app. An icon
    // larger than the whole cache is not kept.
    void insert(const std::string& bundle_id, std::string base64);
    void clear();

    std::size_t size() const { return index_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    using Entry = std::pair<std::string, std::string>;  // bundle identifier, base64 text
    void erase(std::list<Entry>::iterator entry);

    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace gridlark
