#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/buffer.hpp>

namespace gridlark {

// One write's worth of bytes for the client, in order, for a single gathered write: what nghttp2
// serialises is copied (its buffer is reused at its next call), the bodies of answers are only
// referred to. Whoever adds a body keeps it alive until the write is over.
class Http2Output {
public:
    // What one write gathers at most, in bytes and in pieces; asio hands a writev at most 64
    // buffers, so more pieces would take more than one system call.
    static constexpr std::size_t max_bytes = 64 * 1024;
    static constexpr std::size_t max_pieces = 64;

    bool empty() const { return size_ == 0; }
    bool full() const { return size_ >= max_bytes || pieces_.size() >= max_pieces; }
    // Whether `bytes` more in up to `pieces` pieces still fit. An empty output takes anything, so
    // that every frame goes out, however large.
    bool fits(std::size_t bytes, std::size_t pieces) const {
        return empty() || (size_ + bytes <= max_bytes && pieces_.size() + pieces <= max_pieces);
    }

    void copy(std::span<const std::uint8_t> bytes);
    void refer(std::string_view bytes);

    // Everything added, as one buffer sequence; valid until the next change.
    std::span<const boost::asio::const_buffer> buffers();
    void clear();

private:
    // Bytes of `copies_` when `referred` is null, else bytes that lie elsewhere.
    struct Piece {
        const char* referred;
        std::size_t offset;
        std::size_t size;
    };

    std::string copies_;
    std::vector<Piece> pieces_;
    std::vector<boost::asio::const_buffer> buffers_;
    std::size_t size_ = 0;
};

}  // namespace gridlark
