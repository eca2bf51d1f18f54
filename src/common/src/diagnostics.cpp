#include "gridlark/diagnostics.hpp"

#include <spdlog/spdlog.h>

namespace gridlark {

std::shared_ptr<spdlog::logger> diagnostics() {
    if (auto configured = spdlog::get(diagnostics_logger_name)) return configured;
    static const auto silent = [] {
        auto logger = std::make_shared<spdlog::logger>(diagnostics_logger_name);
        logger->set_level(spdlog::level::off);
        return logger;
    }();
    return silent;
}

}  // namespace gridlark
