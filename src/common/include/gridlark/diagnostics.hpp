#pragma once

#include <memory>

#include <spdlog/logger.h>

namespace gridlark {

// The application's own diagnostics ("Server running at ...", "Update check failed: ...") are
// single lines on standard error, each a fixed text with a detail and no level word before it.
// They go through the spdlog logger of this name, which main sets up beside the default logger
// that the device library writes to.
inline constexpr const char* diagnostics_logger_name = "diagnostics";

// That logger; until it is set up, a plain one that writes each line to standard error.
std::shared_ptr<spdlog::logger> diagnostics();

}  // namespace gridlark
