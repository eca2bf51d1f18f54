#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace plist {

class Value;

using Array = std::vector<Value>;

// Keys keep the order in which they were read or inserted.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, appends otherwise.
    void insert(std::string key, Value value);
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>& entries() { return entries_; }
    std::size_t size() const;
    bool empty() const;

    bool operator==(const Dictionary&) const;

private:
    std::vector<Entry> entries_;
};

using Data = std::vector<std::uint8_t>;

// A point in time: seconds since 2001-01-01T00:00:00Z, the double that the binary form stores,
// so every date read from either form is written back unchanged. The readers make only finite
// values within max_date_seconds, which the date text can spell (see date_text.hpp).
struct Date {
    double seconds_since_2001 = 0;
    bool operator==(const Date&) const = default;
};

inline constexpr double max_date_seconds = 0x1p61;  // about 73 billion years either side

// Integers span both the signed and the unsigned 64-bit ranges.
using Integer = __int128;

struct Uid {
    std::uint64_t value = 0;
    bool operator==(const Uid&) const = default;
};

class Value {
public:
    using Storage = std::variant<Array, Dictionary, bool, Data, Date, double, Integer, std::string, Uid>;

    Value() : storage_(std::string{}) {}
    Value(Array v) : storage_(std::move(v)) {}
    Value(Dictionary v) : storage_(std::move(v)) {}
    Value(bool v) : storage_(v) {}
    Value(Data v) : storage_(std::move(v)) {}
    Value(Date v) : storage_(v) {}
    Value(double v) : storage_(v) {}
    Value(Integer v) : storage_(v) {}
    Value(int v) : storage_(Integer{v}) {}
    Value(std::int64_t v) : storage_(Integer{v}) {}
    Value(std::uint64_t v) : storage_(Integer{v}) {}
    Value(std::string v) : storage_(std::move(v)) {}
    Value(const char* v) : storage_(std::string(v)) {}
    Value(Uid v) : storage_(v) {}

    template <class T> bool is() const { return std::holds_alternative<T>(storage_); }
    template <class T> const T* get_if() const { return std::get_if<T>(&storage_); }
    template <class T> T* get_if() { return std::get_if<T>(&storage_); }

    const Storage& storage() const { return storage_; }
    Storage& storage() { return storage_; }

    bool operator==(const Value& other) const { return storage_ == other.storage_; }

private:
    Storage storage_;
};

inline Dictionary::Dictionary(std::initializer_list<Entry> entries) : entries_(entries) {}

inline void Dictionary::insert(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

inline const Value* Dictionary::find(std::string_view key) const {
    for (const auto& [k, v] : entries_)
        if (k == key) return &v;
    return nullptr;
}

inline Value* Dictionary::find(std::string_view key) {
    return const_cast<Value*>(std::as_const(*this).find(key));
}

// Defined here, where Value is complete, for compilers that instantiate eagerly (clang).
inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }

inline bool Dictionary::operator==(const Dictionary& other) const { return entries_ == other.entries_; }

}  // namespace plist
