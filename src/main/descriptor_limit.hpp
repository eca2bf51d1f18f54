#pragma once

#include <cstdint>

namespace gridlark {

// Raises this process's soft limit on open descriptors to its hard limit, so that many
// connections and the web engine's files fit; answers the soft limit in force afterwards.
std::uint64_t raise_descriptor_limit();

}  // namespace gridlark
