#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "wirrow/read_write.hpp"

namespace wirrow {

// Reads exactly buffer.size() bytes; an early end of stream is asio::error::eof.
boost::asio::awaitable<boost::system::error_code> read_exact(ReadWrite& stream, boost::asio::mutable_buffer buffer);

// Reads a body of `size` bytes, growing `body` in steps as the bytes arrive so that an announced
// size alone never commits memory.
boost::asio::awaitable<boost::system::error_code> read_body(ReadWrite& stream, std::size_t size,
                                                            std::vector<std::uint8_t>& body);

// Writes every byte; a write that accepts nothing is asio::error::broken_pipe.
boost::asio::awaitable<boost::system::error_code> write_all(ReadWrite& stream, boost::asio::const_buffer buffer);

}  // namespace wirrow
