#pragma once
// The panic log: one plain-text record appended per fatal error, never truncated.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/startup/panic.h"

namespace korvane::app {

struct LocalTimestamp {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// What the hook reads from the outside world; empty members use the real sources.
struct PanicLogSources {
  std::function<LocalTimestamp()> now;       // local wall time
  std::function<std::string()> thread_name;  // "main" / "<unnamed>" rules
  std::function<std::string()> backtrace;    // of the failing thread
};

// "<local data>/Korvane/panic.log", or "<temp>/korvane-panic.log" without a local data folder.
std::filesystem::path panic_log_path_for(const std::optional<std::filesystem::path>& local_app_data,
                                         const std::filesystem::path& temp);
std::filesystem::path panic_log_path();

LocalTimestamp local_now();

// One record, starting with a line break so it begins on a fresh line.
std::string format_panic_record(const LocalTimestamp& at, const PanicInfo& info, std::string_view thread_name,
                                std::string_view backtrace);

// Appends `record` in one write; every failure is ignored.
void append_panic_record(const std::filesystem::path& path, std::string_view record);

// Writes the record to `path`, then calls `previous` with the same failure. The backtrace is
// always captured, whatever KORVANE_BACKTRACE says.
PanicHook make_panic_log_hook(std::filesystem::path path, PanicHook previous, PanicLogSources sources = {});

}  // namespace korvane::app
