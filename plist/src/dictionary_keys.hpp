#pragma once

#include "plist/value.hpp"

namespace plist::detail {

// A document may repeat a key. The result matches inserting the entries one by one: the key
// keeps its first position and takes its last value. Costs O(n log n) only for large dictionaries.
void merge_duplicate_keys(std::vector<Dictionary::Entry>& entries);

}  // namespace plist::detail
