#pragma once
// Loggers by target name ("korvane_app", "korvane_core::heatmap_persist", ...), all writing to one
// process sink. Start-up installs the sink and the level rule; until then a logger prints errors
// to standard output. Callers include <spdlog/logger.h> where they log.
#include <chrono>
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
void install_log_sink(std::shared_ptr<spdlog::sinks::sink> sink, std::function<int(std::string_view target)> level_for);

// Time since the program was loaded (taken while static objects are made, before main).
std::chrono::milliseconds since_process_start();
// One start-up phase on the "korvane_app" log at info: "start-up: <phase> at <ms> ms", so a
// slow start shows which phase took the time.
void log_startup_phase(std::string_view phase);

}  // namespace korvane::kit
