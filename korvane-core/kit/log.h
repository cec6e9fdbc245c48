#pragma once
// Loggers by target name ("korvane_app", "korvane_core::heatmap_persist", ...), all writing to one
// process sink. Start-up installs the sink and the level rule; until then a logger prints errors
// to standard output. Callers include <spdlog/logger.h> where they log.
#include <functional>
#include <memory>
#include <string_view>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace korvane::kit {

// The logger of `target`, created on first use and registered with spdlog.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// Makes `sink` the one sink of every logger (existing ones too) and `level_for` the rule that
// gives each target its spdlog level (an spdlog::level::level_enum value).
void install_log_sink(std::shared_ptr<spdlog::sinks::sink> sink,
                      std::function<int(std::string_view target)> level_for);

}  // namespace korvane::kit
