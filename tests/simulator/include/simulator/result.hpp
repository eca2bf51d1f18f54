#pragma once

#include <string>
#include <utility>

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>

namespace sim {

// Not constructible from a string, so that a Result<std::string> never takes
// its value for an error; make errors with make_error().
struct Error {
    Error() = default;
    std::string message;
};

inline Error make_error(std::string message) {
    Error error;
    error.message = std::move(message);
    return error;
}

// Found by boost::system::result through argument-dependent lookup.
[[noreturn]] void throw_exception_from_error(const Error& error, const boost::source_location& location);

template <class T>
using Result = boost::system::result<T, Error>;

}  // namespace sim
