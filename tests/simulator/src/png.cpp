// A minimal PNG writer: one IDAT chunk holding a zlib stream of stored
// (uncompressed) deflate blocks, so no compression library is needed.

#include <array>
#include <cstdint>
#include <string_view>

#include "simulator/layouts.hpp"

namespace sim {
namespace {

// Built on the first call and kept from then on. Each index goes through eight shift steps of the
// reflected CRC-32 polynomial: 128 shifts down to 1 in seven steps, and the eighth turns it into
// 0xEDB88320.
const std::array<std::uint32_t, 256>& crc_table() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    // Starting from all ones and inverting at the end means that an empty range gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = crc_table()[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(const plist::Data& data) {
    // `a` starts at 1, so empty data gives 1. A single byte 5 gives a = 6 and b = 6, hence
    // 0x00060006.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put_be32(plist::Data& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(plist::Data& out, std::string_view type, const plist::Data& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    // An index rather than a pointer, since the inserts below may reallocate. It is taken after
    // the length is written, because the CRC covers type and body but not the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

plist::Data zlib_stored(const plist::Data& raw) {
    constexpr std::size_t max_block = 65535;
    plist::Data out{0x78, 0x01};
    std::size_t offset = 0;
    // The body runs once even for empty input, which still needs a final block. 70000 bytes become
    // blocks of 65535 and 4465, and only the second is marked last.
    do {
        const std::size_t len = std::min(max_block, raw.size() - offset);
        const bool last = offset + len == raw.size();
        out.push_back(last ? 1 : 0);
        // The length goes low byte first and is followed by its complement, whereas the closing
        // checksum is big-endian.
        out.push_back(static_cast<std::uint8_t>(len));
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.push_back(static_cast<std::uint8_t>(~len));
        out.push_back(static_cast<std::uint8_t>(~len >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                   raw.begin() + static_cast<std::ptrdiff_t>(offset + len));
        offset += len;
    } while (offset < raw.size());
    put_be32(out, adler32(raw));
    return out;
}

}  // namespace

plist::Data solid_png(std::array<std::uint8_t, 3> rgb, unsigned size) {
    plist::Data header;
    put_be32(header, size);
    put_be32(header, size);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit depth, RGB, deflate, no filter, no interlace

    plist::Data scanlines;
    // A row is one filter byte and three colour bytes per pixel: size 16 takes 16 * 49 = 784
    // bytes.
    scanlines.reserve(static_cast<std::size_t>(size) * (1 + 3 * size));
    for (unsigned y = 0; y < size; ++y) {
        scanlines.push_back(0);  // filter type None
        for (unsigned x = 0; x < size; ++x) scanlines.insert(scanlines.end(), rgb.begin(), rgb.end());
    }

    plist::Data png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_stored(scanlines));
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace sim
