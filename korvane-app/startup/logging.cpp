#include "korvane-app/startup/logging.h"

#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "korvane-app/startup/env_text.h"
#include "korvane-core/kit/log.h"

namespace korvane::app {
namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::optional<LogLevel> parse_level(std::string_view s) {
  std::string l;
  for (char c : s) l.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (l == "trace") return LogLevel::trace;
  if (l == "debug") return LogLevel::debug;
  if (l == "info") return LogLevel::info;
  if (l == "warn" || l == "warning") return LogLevel::warn;
  if (l == "error") return LogLevel::error;
  if (l == "critical") return LogLevel::critical;
  if (l == "off") return LogLevel::off;
  return std::nullopt;
}

bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.')) return false;
  return true;
}

spdlog::level::level_enum to_spdlog(LogLevel l) {
  switch (l) {
    case LogLevel::trace:
      return spdlog::level::trace;
    case LogLevel::debug:
      return spdlog::level::debug;
    case LogLevel::info:
      return spdlog::level::info;
    case LogLevel::warn:
      return spdlog::level::warn;
    case LogLevel::error:
      return spdlog::level::err;
    case LogLevel::critical:
      return spdlog::level::critical;
    case LogLevel::off:
      return spdlog::level::off;
  }
  return spdlog::level::err;
}

struct LogState {
  std::mutex mutex;
  bool installed = false;
  LogFilter filter;
  spdlog::sink_ptr sink;
};

LogState& state() {
  static LogState s;
  return s;
}

}  // namespace

LogLevel LogFilter::level_for(std::string_view target) const {
  std::size_t best_len = 0;
  std::optional<LogLevel> best;
  for (const auto& [t, level] : targets) {
    bool match = target == t || (target.starts_with(t) && target.substr(t.size()).starts_with("::"));
    if (match && (!best || t.size() >= best_len)) {
      best = level;
      best_len = t.size();
    }
  }
  return best.value_or(default_level);
}

LogFilter parse_log_filter(std::string_view text) {
  LogFilter f;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string d = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (d.empty()) continue;
    auto eq = d.find('=');
    if (eq == std::string::npos) {
      if (auto l = parse_level(d)) {
        f.default_level = *l;
      } else if (valid_target(d)) {
        f.targets.emplace_back(d, LogLevel::trace);
      }
      continue;
    }
    std::string target = trim(std::string_view(d).substr(0, eq));
    auto level = parse_level(trim(std::string_view(d).substr(eq + 1)));
    if (level && valid_target(target)) f.targets.emplace_back(std::move(target), *level);
  }
  return f;
}

std::expected<void, std::string> install_logging() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.installed) return std::unexpected("a global logger is already installed");
  try {
    s.filter = parse_log_filter(env_text("SPDLOG_LEVEL").value_or(""));
    auto no_color = env_text("NO_COLOR");
    auto mode = (no_color && !no_color->empty()) ? spdlog::color_mode::never : spdlog::color_mode::always;
    s.sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);

    // Loggers that other components create through spdlog's registry get the exact-name
    // directives and the default level.
    spdlog::details::registry::log_levels levels;
    for (const auto& [t, l] : s.filter.targets) levels[t] = to_spdlog(l);
    auto global = to_spdlog(s.filter.default_level);
    spdlog::details::registry::instance().set_levels(std::move(levels), &global);

    // Plain spdlog::info(...) calls land on the same sink.
    kit::install_log_sink(s.sink, [filter = s.filter](std::string_view target) {
      return static_cast<int>(to_spdlog(filter.level_for(target)));
    });
    auto fallback = std::make_shared<spdlog::logger>("", s.sink);
    fallback->set_level(global);
    spdlog::set_default_logger(fallback);
  } catch (const std::exception& e) {
    return std::unexpected(e.what());
  }
  s.installed = true;
  return {};
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) { return kit::logger(target); }

}  // namespace korvane::app
