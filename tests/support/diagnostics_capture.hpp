#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "gridlark/diagnostics.hpp"

namespace gridlark::test {

// While it lives, the application's diagnostics are kept here, each line as its text and a line
// break, instead of going to standard error.
class DiagnosticsCapture {
public:
    DiagnosticsCapture() {
        auto logger = std::make_shared<spdlog::logger>(diagnostics_logger_name, sink_);
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::info);
        spdlog::drop(diagnostics_logger_name);
        spdlog::register_logger(std::move(logger));
    }
    ~DiagnosticsCapture() { spdlog::drop(diagnostics_logger_name); }
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    // What was said so far.
    std::string text() const { return sink_->text(); }

private:
    class Lines : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::string text() {
            const std::lock_guard lock{mutex_};
            return text_;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override {
            spdlog::memory_buf_t line;
            formatter_->format(message, line);
            text_.append(line.data(), line.size());
        }
        void flush_() override {}

    private:
        std::string text_;
    };

    std::shared_ptr<Lines> sink_ = std::make_shared<Lines>();
};

}  // namespace gridlark::test
