/*
 * Sets up two spdlog loggers that share one standard-error sink, and therefore one pattern. Since
 * the pattern cannot differ per logger, a custom flag looks at each message's logger name and
 * decides whether a level word goes in front. The library logger becomes spdlog's default; the
 * other is registered under diagnostics_logger_name, to be found by that name.
 */
#include "logging.hpp"

#include <ctime>
#include <memory>
#include <string_view>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "gridlark/diagnostics.hpp"

namespace gridlark {
namespace {

// "warning: " before a line of the device library; nothing before the application's own
// diagnostics, whose lines are theirs from the first character.
class LevelWord : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& out) override {
        if (message.logger_name == diagnostics_logger_name) return;
        const auto word = spdlog::level::to_string_view(message.level);
        out.append(word.data(), word.data() + word.size());
        constexpr std::string_view separator = ": ";
        out.append(separator.data(), separator.data() + separator.size());
    }

    // spdlog copies formatters by cloning their flags; this one has no state, so a new instance is
    // enough.
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override { return std::make_unique<LevelWord>(); }
};

}  // namespace

void configure_logging() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // A library warning "x" comes out as "warning: x", a diagnostic "x" as "x".
    formatter->add_flag<LevelWord>('*').set_pattern("%*%v");
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_formatter(std::move(formatter));

    auto library = std::make_shared<spdlog::logger>("gridlark", sink);
    library->set_level(spdlog::level::warn);
    spdlog::set_default_logger(std::move(library));

    auto own = std::make_shared<spdlog::logger>(diagnostics_logger_name, std::move(sink));
    own->set_level(spdlog::level::info);
    // Registering a name that is already taken throws, so any earlier logger is dropped first.
    spdlog::drop(diagnostics_logger_name);
    spdlog::register_logger(std::move(own));
}

}  // namespace gridlark
