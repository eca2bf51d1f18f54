#include "http2_output.hpp"

namespace gridlark {

void Http2Output::copy(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // Copies in a row make one piece.
    if (!pieces_.empty() && !pieces_.back().referred) pieces_.back().size += bytes.size();
    else pieces_.push_back({nullptr, copies_.size(), bytes.size()});
    copies_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_ += bytes.size();
}

void Http2Output::refer(std::string_view bytes) {
    if (bytes.empty()) return;
    pieces_.push_back({bytes.data(), 0, bytes.size()});
    size_ += bytes.size();
}

// The copies may have moved as they grew, so their addresses are taken only now.
std::span<const boost::asio::const_buffer> Http2Output::buffers() {
    buffers_.clear();
    for (const Piece& piece : pieces_)
        buffers_.emplace_back(piece.referred ? piece.referred : copies_.data() + piece.offset, piece.size);
    return buffers_;
}

void Http2Output::clear() {
    copies_.clear();
    pieces_.clear();
    buffers_.clear();
    size_ = 0;
}

}  // namespace gridlark
