#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <boost/assert/source_location.hpp>

#include <boost/system/result.hpp>

#include "plist/value.hpp"

namespace plist {

enum class ErrorKind {
    Malformed,       // not a property list of the expected form
    TooDeep,         // nesting beyond max_depth
    OutOfRange,      // an offset, count or size points outside the input
    Cycle,           // a binary object refers back to one of its containers
    Unsupported,     // a well-formed construct this codec does not model
};

struct Error {
    ErrorKind kind;
    std::string message;
};

// Found by boost::system::result through argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(const Error& error, const boost::source_location& location);

template <class T>
using Result = boost::system::result<T, Error>;

inline constexpr std::size_t max_depth = 512;

// Reads XML or binary ("bplist00"), recognised from the content.
Result<Value> read(std::span<const std::uint8_t> bytes);
Result<Value> read_xml(std::span<const std::uint8_t> bytes);
Result<Value> read_binary(std::span<const std::uint8_t> bytes);

// Decimal text of an integer, as the XML form writes it.
std::string format_integer(Integer value);

// Apple's plist DTD form, UTF-8.
std::string write_xml(const Value& value);
std::string write_binary(const Value& value);

}  // namespace plist
