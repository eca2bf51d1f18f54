/*
 * Turns an Error into a std::runtime_error with its message, thrown with the given source
 * location.
 */
#include "simulator/result.hpp"

#include <stdexcept>

#include <boost/throw_exception.hpp>

namespace sim {

void throw_exception_from_error(const Error& error, const boost::source_location& location) {
    boost::throw_exception(std::runtime_error(error.message), location);
}

}  // namespace sim
