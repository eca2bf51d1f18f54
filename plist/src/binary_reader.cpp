/*
 * Decodes a binary property list held in memory into a Value tree. The trailer is checked first,
 * since it gives the object count, the widths of offsets and references and the place of the
 * offset table; decoding then starts at the top object and recurses through references, each
 * resolved through that table. A failing step records an error and returns false, and its callers
 * pass that false up unchanged. The byte budget and the open-container marks are shared by the
 * whole recursion, so one reader object serves one document.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "binary_format.hpp"
#include "dictionary_keys.hpp"
#include "plist/plist.hpp"
#include "utf.hpp"

namespace plist {
namespace {

namespace bplist = detail::bplist;

// Shared objects may be referenced many times, so a small document can describe a huge value.
// Decoding stops once the value would take more than this many bytes.
constexpr std::size_t min_expansion_budget = std::size_t{16} << 20;
constexpr std::size_t expansion_factor = 64;

// Big-endian read of 1 to 8 bytes. Callers check bounds and width first, as a wider read would
// shift the leading bytes out.
std::uint64_t read_be(const std::uint8_t* p, std::size_t width) {
    switch (width) {
    case 1: return p[0];
    case 2: return (std::uint64_t{p[0]} << 8) | p[1];
    default: {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = (value << 8) | p[i];
        return value;
    }
    }
}

// Holds a view of the caller's bytes, which must stay alive until read() returns. Strings and data
// are copied into the result.
class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> bytes)
        : data_(bytes.data()),
          size_(bytes.size()),
          budget_(std::max(min_expansion_budget, bytes.size() * expansion_factor)) {}

    // Both failure returns may dereference error_, because every path that yields false goes
    // through fail().
    Result<Value> read() {
        std::uint64_t top = 0;
        if (!read_trailer(top)) return std::move(*error_);
        // One mark per object. read_trailer has already limited the count to what the offset table
        // can hold, so a wrong count cannot ask for a huge allocation here.
        visiting_.assign(object_count_, 0);
        Value value;
        if (!decode(top, value, 0)) return std::move(*error_);
        return value;
    }

private:
    bool fail(ErrorKind kind, std::string message) {
        error_ = Error{kind, "binary: " + std::move(message)};
        return false;
    }

    // Trailer bytes 6 and 7 hold the widths of offsets and references; three 8-byte numbers
    // follow: object count, top object and offset table position. Nothing may use the stored
    // fields until this returns true.
    bool read_trailer(std::uint64_t& top) {
        if (size_ < bplist::header_size + bplist::trailer_size)
            return fail(ErrorKind::Malformed, "shorter than header and trailer");
        if (std::memcmp(data_, bplist::magic.data(), bplist::magic.size()) != 0)
            return std::memcmp(data_, "bplist", 6) == 0
                       ? fail(ErrorKind::Unsupported, "unsupported format version")
                       : fail(ErrorKind::Malformed, "no bplist00 header");
        const std::uint8_t* trailer = data_ + size_ - bplist::trailer_size;
        offset_size_ = trailer[6];
        ref_size_ = trailer[7];
        object_count_ = read_be(trailer + 8, 8);
        top = read_be(trailer + 16, 8);
        const std::uint64_t table_offset = read_be(trailer + 24, 8);
        if (offset_size_ == 0 || offset_size_ > 8) return fail(ErrorKind::Malformed, "offset size not 1 to 8");
        if (ref_size_ == 0 || ref_size_ > 8) return fail(ErrorKind::Malformed, "reference size not 1 to 8");
        if (object_count_ == 0) return fail(ErrorKind::Malformed, "no objects");
        if (top >= object_count_) return fail(ErrorKind::OutOfRange, "top object out of range");
        const std::size_t trailer_start = size_ - bplist::trailer_size;
        if (table_offset < bplist::header_size || table_offset > trailer_start)
            return fail(ErrorKind::OutOfRange, "offset table outside the document");
        // The table position was checked above, so the subtraction cannot wrap, and dividing
        // avoids an overflow that count times width could hit. With the trailer at 108, the table
        // at 100 and 2-byte offsets, at most 4 objects fit.
        if (object_count_ > (trailer_start - table_offset) / offset_size_)
            return fail(ErrorKind::OutOfRange, "offset table runs past the trailer");
        // Objects must end where the offset table begins; later bounds checks measure against this
        // point, not the end of the document.
        objects_end_ = static_cast<std::size_t>(table_offset);
        offset_table_ = data_ + objects_end_;
        return true;
    }

    // Charges are never given back, so an object referenced ten times pays ten times. Callers
    // charge before they copy or allocate.
    bool charge(std::size_t bytes) {
        if (bytes > budget_) return fail(ErrorKind::OutOfRange, "value expands beyond the decoding budget");
        budget_ -= bytes;
        return true;
    }

    // Position of object `ref`, past its marker byte.
    bool locate(std::uint64_t ref, std::size_t& pos, std::uint8_t& marker) {
        if (ref >= object_count_) return fail(ErrorKind::OutOfRange, "object reference out of range");
        const std::uint64_t offset = read_be(offset_table_ + ref * offset_size_, offset_size_);
        // The offset must leave room for the marker byte, so pos ends up at most at objects_end_
        // and later subtractions from objects_end_ cannot wrap.
        if (offset < bplist::header_size || offset >= objects_end_)
            return fail(ErrorKind::OutOfRange, "object offset out of range");
        pos = static_cast<std::size_t>(offset);
        marker = data_[pos++];
        return true;
    }

    // Reads the element count of a marker and checks that `count * unit` bytes follow.
    bool read_count(std::size_t& pos, std::uint8_t marker, std::size_t unit, std::size_t& count) {
        std::uint64_t value = marker & 0x0F;
        if (value == bplist::count_follows) {
            if (pos >= objects_end_) return fail(ErrorKind::OutOfRange, "count runs past the objects");
            const std::uint8_t count_marker = data_[pos++];
            // The low nibble is a power of two: 0 to 3 mean 1, 2, 4 or 8 bytes.
            const std::size_t width = std::size_t{1} << (count_marker & 0x0F);
            if ((count_marker >> 4) != bplist::integer || width > 8)
                return fail(ErrorKind::Malformed, "count is not an integer");
            if (width > objects_end_ - pos) return fail(ErrorKind::OutOfRange, "count runs past the objects");
            value = read_be(data_ + pos, width);
            pos += width;
        }
        // Dividing keeps a count near 2^64 from overflowing: with 10 bytes left and 2-byte units,
        // at most 5 pass.
        if (value > (objects_end_ - pos) / unit) return fail(ErrorKind::OutOfRange, "count larger than the remaining bytes");
        count = static_cast<std::size_t>(value);
        return true;
    }

    bool need(std::size_t pos, std::size_t bytes) {
        if (bytes > objects_end_ - pos) return fail(ErrorKind::OutOfRange, "object runs past the objects");
        return true;
    }

    bool decode_string(std::size_t pos, std::uint8_t marker, std::string& out) {
        std::size_t count = 0;
        if ((marker >> 4) == bplist::ascii_string) {
            if (!read_count(pos, marker, 1, count) || !charge(count)) return false;
            if (!detail::is_ascii(data_ + pos, count)) return fail(ErrorKind::Malformed, "ASCII string with non-ASCII bytes");
            out.assign(reinterpret_cast<const char*>(data_ + pos), count);
            return true;
        }
        // The count is in 2-byte units. A unit becomes at most 3 bytes of UTF-8, as a surrogate
        // pair spends two units on 4 bytes, so the charge covers the worst case.
        if (!read_count(pos, marker, 2, count) || !charge(count * 3)) return false;
        if (!detail::append_utf16be_as_utf8(out, data_ + pos, count))
            return fail(ErrorKind::Malformed, "UTF-16 string with an unpaired surrogate");
        return true;
    }

    // Keys bypass decode(): only a string can be one, so no container is opened and no cycle mark
    // is needed.
    bool decode_key(std::uint64_t ref, std::string& out) {
        std::size_t pos = 0;
        std::uint8_t marker = 0;
        if (!locate(ref, pos, marker)) return false;
        const std::uint8_t kind = marker >> 4;
        if (kind != bplist::ascii_string && kind != bplist::utf16_string)
            return fail(ErrorKind::Malformed, "dictionary key is not a string");
        return decode_string(pos, marker, out);
    }

    bool decode_integer(std::size_t pos, std::uint8_t marker, Value& out) {
        const unsigned power = marker & 0x0F;
        if (power > 4) return fail(ErrorKind::Malformed, "integer wider than 16 bytes");
        const std::size_t width = std::size_t{1} << power;
        if (!need(pos, width)) return false;
        const std::uint8_t* p = data_ + pos;
        Integer value;
        // Widths 1, 2 and 4 are unsigned, 8 is signed: one byte 0xFF is 255, while eight of them
        // are -1.
        if (width < 8) {
            value = static_cast<Integer>(read_be(p, width));
        } else if (width == 8) {
            value = static_cast<Integer>(static_cast<std::int64_t>(read_be(p, 8)));
        } else {
            // Apple writes the unsigned 64-bit values as 16-byte integers with zero high bytes.
            const auto high = static_cast<unsigned __int128>(read_be(p, 8)) << 64;
            value = static_cast<Integer>(high | read_be(p + 8, 8));
        }
        out.storage().emplace<Integer>(value);
        return true;
    }

    bool decode_real(std::size_t pos, std::uint8_t marker, Value& out) {
        const unsigned power = marker & 0x0F;
        if (power == 2) {
            if (!need(pos, 4)) return false;
            out.storage().emplace<double>(std::bit_cast<float>(static_cast<std::uint32_t>(read_be(data_ + pos, 4))));
            return true;
        }
        if (power == 3) {
            if (!need(pos, 8)) return false;
            out.storage().emplace<double>(std::bit_cast<double>(read_be(data_ + pos, 8)));
            return true;
        }
        return fail(ErrorKind::Malformed, "real that is not 4 or 8 bytes");
    }

    bool decode_date(std::size_t pos, std::uint8_t marker, Value& out) {
        if (marker != bplist::date_marker) return fail(ErrorKind::Malformed, "date that is not 8 bytes");
        if (!need(pos, 8)) return false;
        const double seconds = std::bit_cast<double>(read_be(data_ + pos, 8));
        // Not NaN, not infinite, and within the years the date text can spell.
        if (!(std::fabs(seconds) <= max_date_seconds)) return fail(ErrorKind::Unsupported, "date that no calendar text can hold");
        out.storage().emplace<Date>(Date{seconds});
        return true;
    }

    bool decode_uid(std::size_t pos, std::uint8_t marker, Value& out) {
        // The low nibble stores the width minus one, giving 1 to 16 bytes.
        const std::size_t width = (marker & 0x0F) + std::size_t{1};
        if (!need(pos, width)) return false;
        const std::uint8_t* p = data_ + pos;
        // Bytes above the low 8 must be zero. With a width of 10, bytes 0 and 1 are checked and
        // the value is read from byte 2; writing i + 8 < width avoids a wrapping subtraction for
        // short widths.
        for (std::size_t i = 0; i + 8 < width; ++i)
            if (p[i] != 0) return fail(ErrorKind::Unsupported, "UID wider than 64 bits");
        const std::size_t low = std::min<std::size_t>(width, 8);
        out.storage().emplace<Uid>(Uid{read_be(p + width - low, low)});
        return true;
    }

    // Marks a container as open while its elements are decoded, so a reference back to it is a cycle.
    bool enter(std::uint64_t ref, std::size_t depth) {
        // The top container has depth 1. The limit bounds the recursion, and the mark index is
        // valid because locate has checked ref.
        if (depth > max_depth) return fail(ErrorKind::TooDeep, "nesting deeper than " + std::to_string(max_depth));
        if (visiting_[ref]) return fail(ErrorKind::Cycle, "object " + std::to_string(ref) + " contains itself");
        visiting_[ref] = 1;
        return true;
    }

    std::uint64_t ref_at(std::size_t pos, std::size_t index) const {
        return read_be(data_ + pos + index * ref_size_, ref_size_);
    }

    bool decode_array(std::uint64_t ref, std::size_t pos, std::uint8_t marker, Value& out, std::size_t depth) {
        std::size_t count = 0;
        if (!enter(ref, depth) || !read_count(pos, marker, ref_size_, count) || !charge(count * sizeof(Value)))
            return false;
        // The array gets its final size at once, so the elements are decoded in place and
        // references to them stay valid.
        Array& array = out.storage().emplace<Array>(count);
        for (std::size_t i = 0; i < count; ++i)
            if (!decode(ref_at(pos, i), array[i], depth)) return false;
        // Cleared on success only, so siblings may share this object; after a failure the whole
        // decode stops and the marks no longer matter.
        visiting_[ref] = 0;
        return true;
    }

    bool decode_dictionary(std::uint64_t ref, std::size_t pos, std::uint8_t marker, Value& out, std::size_t depth) {
        std::size_t count = 0;
        if (!enter(ref, depth) || !read_count(pos, marker, 2 * std::size_t{ref_size_}, count) ||
            !charge(count * sizeof(Dictionary::Entry)))
            return false;
        auto& entries = out.storage().emplace<Dictionary>().entries();
        entries.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // All key references come first, then all value references: with 3 entries, entry 1
            // has its key at index 1 and its value at index 4.
            if (!decode_key(ref_at(pos, i), entries[i].first)) return false;
            if (!decode(ref_at(pos, count + i), entries[i].second, depth)) return false;
        }
        // The entries were filled without Dictionary::insert, which otherwise keeps keys unique,
        // so repeated keys are dealt with here.
        detail::merge_duplicate_keys(entries);
        visiting_[ref] = 0;
        return true;
    }

    // Dispatches on the high nibble of the marker and replaces whatever out holds on success.
    // Numbers, dates, UIDs and booleans are not charged, since an enclosing container has already
    // paid for the Value they fill.
    bool decode(std::uint64_t ref, Value& out, std::size_t depth) {
        std::size_t pos = 0;
        std::uint8_t marker = 0;
        if (!locate(ref, pos, marker)) return false;
        switch (marker >> 4) {
        case bplist::singleton:
            if (marker == bplist::false_marker || marker == bplist::true_marker) {
                out.storage().emplace<bool>(marker == bplist::true_marker);
                return true;
            }
            return fail(ErrorKind::Unsupported, "null or fill object");
        case bplist::integer: return decode_integer(pos, marker, out);
        case bplist::real: return decode_real(pos, marker, out);
        case bplist::date: return decode_date(pos, marker, out);
        case bplist::data: {
            std::size_t count = 0;
            if (!read_count(pos, marker, 1, count) || !charge(count)) return false;
            out.storage().emplace<Data>(data_ + pos, data_ + pos + count);
            return true;
        }
        case bplist::ascii_string:
        case bplist::utf16_string: return decode_string(pos, marker, out.storage().emplace<std::string>());
        case bplist::uid: return decode_uid(pos, marker, out);
        case bplist::array: return decode_array(ref, pos, marker, out, depth + 1);
        case bplist::dictionary: return decode_dictionary(ref, pos, marker, out, depth + 1);
        case bplist::ordered_set:
        case bplist::set: return fail(ErrorKind::Unsupported, "set object");
        default: return fail(ErrorKind::Malformed, "unknown object marker");
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t budget_;
    std::size_t objects_end_ = 0;
    const std::uint8_t* offset_table_ = nullptr;
    std::uint8_t offset_size_ = 0;
    std::uint8_t ref_size_ = 0;
    std::uint64_t object_count_ = 0;
    std::vector<std::uint8_t> visiting_;
    std::optional<Error> error_;
};

}  // namespace

Result<Value> read_binary(std::span<const std::uint8_t> bytes) { return BinaryReader{bytes}.read(); }

}  // namespace plist
