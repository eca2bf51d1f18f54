#include "gridlark/diagnostics.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace gridlark {

std::shared_ptr<spdlog::logger> diagnostics() {
    if (auto configured = spdlog::get(diagnostics_logger_name)) return configured;
    // Programs that set up no logging of their own (tests, helpers) still show what went wrong.
    static const auto plain = [] {
        auto logger = std::make_shared<spdlog::logger>(diagnostics_logger_name,
                                                       std::make_shared<spdlog::sinks::stderr_sink_mt>());
        logger->set_pattern("%v");
        return logger;
    }();
    return plain;
}

}  // namespace gridlark
