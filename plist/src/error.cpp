/*
 * Throws an Error as std::runtime_error, keeping its message but not its kind.
 */
#include <stdexcept>

#include "plist/plist.hpp"

namespace plist {

void throw_exception_from_error(const Error& error, const boost::source_location&) {
    throw std::runtime_error("property list: " + error.message);
}

}  // namespace plist
