/*
 * Serialises a Value tree as a binary property list: header, objects, offset table, trailer. A
 * first walk counts the objects to fix the width of references, then a second walk writes each
 * object and records where it begins. Object numbers are handed out before children are written,
 * while a container's own bytes come after theirs, so an object number says nothing about position
 * in the output. Equal strings and equal booleans are written once and referred to again by
 * number.
 */
#include <bit>
#include <limits>
#include <unordered_map>

#include "binary_format.hpp"
#include "plist/plist.hpp"
#include "utf.hpp"

namespace plist {
namespace {

namespace bplist = detail::bplist;

constexpr std::uint64_t no_ref = ~std::uint64_t{0};

// Smallest byte count that holds max_value: 255 gives 1, 256 gives 2, 65536 gives 3. Stopping at 8
// keeps the shift below 64 bits, where it would be undefined.
std::size_t width_for(std::uint64_t max_value) {
    std::size_t width = 1;
    while (width < 8 && (max_value >> (8 * width)) != 0) ++width;
    return width;
}

void append_be(std::string& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) out += static_cast<char>(value >> (8 * i));
}

// Every value and key is at most one object, so the count bounds the references.
std::uint64_t count_objects(const Value& value) {
    // Repeated strings and booleans are counted each time, so the width may be larger than needed
    // but not too small. {"a": 1} counts 3: dictionary, key and value.
    std::uint64_t count = 1;
    if (const Array* array = value.get_if<Array>()) {
        for (const Value& element : *array) count += count_objects(element);
    } else if (const Dictionary* dictionary = value.get_if<Dictionary>()) {
        for (const auto& entry : dictionary->entries()) count += 1 + count_objects(entry.second);
    }
    return count;
}

class BinaryWriter {
public:
    // The width must be fixed before any container is written, because the final object count is
    // known only after the last object; finish() must get the same root.
    explicit BinaryWriter(const Value& root) : ref_size_(width_for(count_objects(root))) {}

    std::string finish(const Value& root) {
        out_.append(bplist::magic);
        const std::uint64_t top = write(root);
        const std::uint64_t table_offset = out_.size();
        // Objects all start before the table, so a width that holds the table's position holds
        // their offsets too.
        const std::size_t offset_size = width_for(table_offset);
        for (std::uint64_t offset : offsets_) append_be(out_, offset, offset_size);
        // Six zero bytes put the two widths at trailer bytes 6 and 7, where the reader looks for
        // them.
        out_.append(6, '\0');
        out_ += static_cast<char>(offset_size);
        out_ += static_cast<char>(ref_size_);
        append_be(out_, offsets_.size(), 8);
        append_be(out_, top, 8);
        append_be(out_, table_offset, 8);
        return std::move(out_);
    }

private:
    std::uint64_t reserve_ref() {
        offsets_.push_back(0);
        return offsets_.size() - 1;
    }

    void begin_object(std::uint64_t ref) { offsets_[ref] = out_.size(); }

    void marker_with_count(std::uint8_t kind, std::uint64_t count) {
        if (count < bplist::count_follows) {
            out_ += static_cast<char>((kind << 4) | count);
            return;
        }
        out_ += static_cast<char>((kind << 4) | bplist::count_follows);
        const std::size_t width = width_for(count);
        // The reader takes counts of 1, 2, 4 or 8 bytes, so a 3-byte count is widened to 4. An
        // array of 300 elements starts AF 11 01 2C.
        const std::size_t power = width == 1 ? 0 : width == 2 ? 1 : width <= 4 ? 2 : 3;
        out_ += static_cast<char>((bplist::integer << 4) | power);
        append_be(out_, count, std::size_t{1} << power);
    }

    std::uint64_t write(const Value& value) {
        return std::visit([&](const auto& v) { return write_kind(v); }, value.storage());
    }

    // Children are written first; their references wait on a shared stack until the container is written.
    std::uint64_t write_kind(const Array& array) {
        const std::uint64_t ref = reserve_ref();
        // Everything from base up belongs to this container: nested ones push higher and cut the
        // stack back before they return.
        const std::size_t base = pending_refs_.size();
        for (const Value& element : array) pending_refs_.push_back(write(element));
        // Must follow the children, whose bytes have just been appended to out_.
        begin_object(ref);
        marker_with_count(bplist::array, array.size());
        flush_refs(base);
        return ref;
    }

    std::uint64_t write_kind(const Dictionary& dictionary) {
        const std::uint64_t ref = reserve_ref();
        const std::size_t base = pending_refs_.size();
        // Two passes, because the format lists all key references before the first value
        // reference.
        for (const auto& entry : dictionary.entries()) pending_refs_.push_back(write_kind(entry.first));
        for (const auto& entry : dictionary.entries()) pending_refs_.push_back(write(entry.second));
        begin_object(ref);
        marker_with_count(bplist::dictionary, dictionary.size());
        flush_refs(base);
        return ref;
    }

    void flush_refs(std::size_t base) {
        for (std::size_t i = base; i < pending_refs_.size(); ++i) append_be(out_, pending_refs_[i], ref_size_);
        pending_refs_.resize(base);
    }

    std::uint64_t write_kind(bool value) {
        std::uint64_t& ref = value ? true_ref_ : false_ref_;
        if (ref == no_ref) {
            ref = reserve_ref();
            begin_object(ref);
            out_ += static_cast<char>(value ? bplist::true_marker : bplist::false_marker);
        }
        return ref;
    }

    std::uint64_t write_kind(const Data& data) {
        const std::uint64_t ref = reserve_ref();
        begin_object(ref);
        marker_with_count(bplist::data, data.size());
        out_.append(reinterpret_cast<const char*>(data.data()), data.size());
        return ref;
    }

    std::uint64_t write_kind(const Date& date) {
        const std::uint64_t ref = reserve_ref();
        begin_object(ref);
        out_ += static_cast<char>(bplist::date_marker);
        append_be(out_, std::bit_cast<std::uint64_t>(date.seconds_since_2001), 8);
        return ref;
    }

    std::uint64_t write_kind(double value) {
        const std::uint64_t ref = reserve_ref();
        begin_object(ref);
        out_ += static_cast<char>((bplist::real << 4) | 3);
        append_be(out_, std::bit_cast<std::uint64_t>(value), 8);
        return ref;
    }

    // Non-negative values take the narrowest of 1, 2, 4 bytes; negative ones and the rest of the
    // signed range 8 bytes; larger ones 16 bytes, as Apple writes them.
    std::uint64_t write_kind(Integer value) {
        const std::uint64_t ref = reserve_ref();
        begin_object(ref);
        const auto bits = static_cast<unsigned __int128>(value);
        // Short forms are read back as unsigned, so a negative number may not use them: 200
        // becomes 10 C8, but -1 becomes 13 and eight FF bytes.
        if (value >= 0 && value <= 0xFFFFFFFF) {
            const std::size_t width = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
            out_ += static_cast<char>((bplist::integer << 4) | (width == 1 ? 0 : width == 2 ? 1 : 2));
            append_be(out_, static_cast<std::uint64_t>(value), width);
        } else if (value >= std::numeric_limits<std::int64_t>::min() && value <= std::numeric_limits<std::int64_t>::max()) {
            out_ += static_cast<char>((bplist::integer << 4) | 3);
            append_be(out_, static_cast<std::uint64_t>(bits), 8);
        } else {
            // From 2^63 up, 8 bytes would read back as negative; 2^63 itself is written as eight
            // zero bytes, 80 and seven zero bytes.
            out_ += static_cast<char>((bplist::integer << 4) | 4);
            append_be(out_, static_cast<std::uint64_t>(bits >> 64), 8);
            append_be(out_, static_cast<std::uint64_t>(bits), 8);
        }
        return ref;
    }

    // Equal strings share one object, as in Apple's own files.
    std::uint64_t write_kind(const std::string& text) {
        // The map keys are views into the strings of the tree, so the tree must stay unchanged
        // while writing. Dictionary keys and string values share the one map.
        const auto [it, inserted] = strings_.try_emplace(text, 0);
        if (!inserted) return it->second;
        const std::uint64_t ref = reserve_ref();
        it->second = ref;
        begin_object(ref);
        if (detail::is_ascii(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
            marker_with_count(bplist::ascii_string, text.size());
            out_ += text;
            return ref;
        }
        // The marker needs the count of UTF-16 units before the text, so the conversion goes to a
        // scratch buffer first.
        scratch_.clear();
        const std::size_t units = detail::append_utf8_as_utf16be(scratch_, text);
        marker_with_count(bplist::utf16_string, units);
        out_ += scratch_;
        return ref;
    }

    std::uint64_t write_kind(Uid uid) {
        const std::uint64_t ref = reserve_ref();
        begin_object(ref);
        // The low nibble stores the width minus one: UID 300 is written as 81 01 2C.
        const std::size_t width = width_for(uid.value);
        out_ += static_cast<char>((bplist::uid << 4) | (width - 1));
        append_be(out_, uid.value, width);
        return ref;
    }

    std::size_t ref_size_;
    std::string out_;
    std::string scratch_;
    std::vector<std::uint64_t> offsets_;
    std::vector<std::uint64_t> pending_refs_;
    std::unordered_map<std::string_view, std::uint64_t> strings_;
    std::uint64_t true_ref_ = no_ref;
    std::uint64_t false_ref_ = no_ref;
};

}  // namespace

std::string write_binary(const Value& value) { return BinaryWriter{value}.finish(value); }

}  // namespace plist
