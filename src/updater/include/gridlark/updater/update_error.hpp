#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>

namespace gridlark::updater {

// Every failure of the self-updater is a printable text: it goes to the status, standard error
// or the error body unchanged. Not constructible from a string, so that a result<std::string>
// can tell a value from an error; make one with `fail`.
struct UpdateError {
    UpdateError() = default;
    std::string message;
};

inline UpdateError fail(std::string message) {
    UpdateError error;
    error.message = std::move(message);
    return error;
}

// Only reached through result::value() on an error; code here checks results before using them.
[[noreturn]] inline void throw_exception_from_error(const UpdateError& error, const boost::source_location&) {
    throw std::runtime_error(error.message);
}

template <class T>
using Result = boost::system::result<T, UpdateError>;

}  // namespace gridlark::updater
