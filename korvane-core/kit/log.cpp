/*
 * Hands out one spdlog logger per target name, with the shared sink and level rule held in one
 * process-wide state behind a mutex. A logger takes both when it is made, so install_log_sink also
 * walks spdlog's registry to update loggers that already exist. Code may therefore ask for loggers
 * before or after the sink is installed.
 */
#include "korvane-core/kit/log.h"

#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace korvane::kit {
namespace {

struct LogState {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::sink> sink;
  std::function<int(std::string_view)> level_for;
};

LogState& state() {
  static LogState s;
  return s;
}

spdlog::level::level_enum level_of(const LogState& s, std::string_view target) {
  return s.level_for ? static_cast<spdlog::level::level_enum>(s.level_for(target)) : spdlog::level::err;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // Two threads can both miss the lookup above; the second to get the lock finds the first one's
  // logger here instead of registering the name twice.
  if (auto existing = spdlog::get(name)) return existing;
  if (!s.sink) s.sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::never);
  auto l = std::make_shared<spdlog::logger>(name, s.sink);
  l->set_level(level_of(s, name));
  try {
    spdlog::register_logger(l);
  } catch (const spdlog::spdlog_ex&) {
    // Registered meanwhile through spdlog directly.
    if (auto existing = spdlog::get(name)) return existing;
  }
  return l;
}

void install_log_sink(std::shared_ptr<spdlog::sinks::sink> sink,
                      std::function<int(std::string_view target)> level_for) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
  s.level_for = std::move(level_for);
  // spdlog holds its registry lock while this callback runs, so the callback must not look up or
  // register loggers.
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
    if (l->name().empty()) return;  // the default logger is set up by the caller
    l->sinks().assign(1, s.sink);
    l->set_level(level_of(s, l->name()));
  });
}

namespace {
// A steady clock keeps the measured times free of wall-clock adjustments.
const auto kLogProcessLoadedAt = std::chrono::steady_clock::now();
}  // namespace

std::chrono::milliseconds since_process_start() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kLogProcessLoadedAt);
}

void log_startup_phase(std::string_view phase) {
  logger("korvane_app")->info("start-up: {} at {} ms", phase, since_process_start().count());
}

}  // namespace korvane::kit
