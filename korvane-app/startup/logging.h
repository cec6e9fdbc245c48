#pragma once
// Process logging on spdlog: one logger per target name ("korvane_app", "korvane::heatmap"...),
// filtered by SPDLOG_LEVEL directives, printed to standard output.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace korvane::app {

enum class LogLevel { trace, debug, info, warn, error, critical, off };

// A default level plus `target=level` directives. A directive for "a::b" also covers
// "a::b::c"; the longest matching target wins.
struct LogFilter {
  LogLevel default_level = LogLevel::error;
  std::vector<std::pair<std::string, LogLevel>> targets;

  LogLevel level_for(std::string_view target) const;
};

// Comma-separated directives: "level", "target" (all levels) or "target=level".
// Directives that do not parse are skipped; without a bare level the default is ERROR.
LogFilter parse_log_filter(std::string_view text);

// Installs the shared sink (standard output, colour unless NO_COLOR is non-empty), the filter
// from SPDLOG_LEVEL, and spdlog's default logger on the same sink. Fails when already installed.
std::expected<void, std::string> install_logging();

// The logger of `target`, created on first use with the installed sink and filter. Loggers
// created elsewhere through spdlog's registry get the exact-name directives and the default.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace korvane::app
