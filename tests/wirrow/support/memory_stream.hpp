/*
 * Takes the place of a socket in tests by serving reads from a private copy of the input and
 * collecting writes in written_. The progress through the input is kept in position_ from one read
 * to the next, and closing the stream changes what later reads report.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <boost/asio/post.hpp>

#include "wirrow/read_write.hpp"

namespace wirrow_test {

// A ReadWrite that reads from a fixed byte buffer (then reports end of stream) and keeps what is
// written. Completions are posted, never run inline, as a socket would.
class MemoryStream final : public wirrow::ReadWrite {
public:
    MemoryStream(executor_type executor, std::span<const std::uint8_t> input)
        : executor_(std::move(executor)), input_(input.begin(), input.end()) {}

    executor_type get_executor() override { return executor_; }
    void close() override { closed_ = true; }

    const std::vector<std::uint8_t>& written() const { return written_; }

protected:
    // Reads may be short: with 5 bytes of input and a 4-byte buffer, successive calls give 4, then
    // 1, then end of stream. An empty buffer completes with zero bytes and no error, so it is not
    // mistaken for the end.
    void start_read_some(boost::asio::mutable_buffer buffer, Handler handler) override {
        std::size_t count = 0;
        boost::system::error_code error;
        if (closed_) {
            error = boost::asio::error::bad_descriptor;
        } else if (buffer.size() != 0) {
            count = std::min(buffer.size(), input_.size() - position_);
            std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(position_), count,
                        static_cast<std::uint8_t*>(buffer.data()));
            position_ += count;
            if (count == 0) error = boost::asio::error::eof;
        }
        // The outcome is fixed before posting, so a close made before the handler runs does not
        // alter it.
        boost::asio::post(executor_, [handler = std::move(handler), error, count]() mutable {
            std::move(handler)(error, count);
        });
    }

    // Takes the whole buffer at once and copies it before returning, so a write is never partial.
    void start_write_some(boost::asio::const_buffer buffer, Handler handler) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer.data());
        written_.insert(written_.end(), bytes, bytes + buffer.size());
        boost::asio::post(executor_, [handler = std::move(handler), size = buffer.size()]() mutable {
            std::move(handler)(boost::system::error_code{}, size);
        });
    }

private:
    executor_type executor_;
    std::vector<std::uint8_t> input_;
    std::size_t position_ = 0;
    std::vector<std::uint8_t> written_;
    bool closed_ = false;
};

}  // namespace wirrow_test
