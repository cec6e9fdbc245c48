/*
 * Builds a panic hook that turns a failure into one text record and appends it to a log file. The
 * hook takes the time, backtrace and thread name from replaceable sources, formats them with the
 * failure's location and message, appends the result, then hands the same failure to the hook it
 * replaced. What it needs travels in its own captures, so it depends on no shared state here.
 */
#include "korvane-app/startup/panic_log.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "korvane-app/platform/known_folders.h"
#include "korvane-app/platform/thread_name.h"
#include "korvane-core/kit/atomic_file.h"

namespace korvane::app {
namespace fs = std::filesystem;

fs::path panic_log_path_for(const std::optional<fs::path>& local_app_data, const fs::path& temp) {
  if (local_app_data) return *local_app_data / "Korvane" / "panic.log";
  return temp / "korvane-panic.log";
}

fs::path panic_log_path() { return panic_log_path_for(platform::local_app_data_dir(), platform::temp_dir()); }

LocalTimestamp local_now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  // The remainder takes the sign of the count, so it can be negative before 1970; this keeps it
  // within 0 to 999.
  if (ms < 0) ms += 1000;
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
  return LocalTimestamp{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
                        tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

std::string format_panic_record(const LocalTimestamp& at, const PanicInfo& info, std::string_view thread_name,
                                std::string_view backtrace) {
  return fmt::format(
      "\n=== panic at {:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} ===\n"
      "location: {}\n"
      "thread:   {}\n"
      "message:  {}\n"
      "backtrace:\n{}\n",
      at.year, at.month, at.day, at.hour, at.minute, at.second, at.millisecond, panic_location_text(info.location),
      thread_name, panic_message_text(info), backtrace);
}

void append_panic_record(const fs::path& path, std::string_view record) {
  // Never blocks on a FIFO nor writes into a device that a link names.
  if (auto log = kit::AppendFile::open(path)) (void)log->write(record);
}

PanicHook make_panic_log_hook(fs::path path, PanicHook previous, PanicLogSources sources) {
  // Filled once here, so the hook can call all three sources unchecked; calling an empty
  // std::function throws.
  if (!sources.now) sources.now = local_now;
  if (!sources.thread_name) sources.thread_name = platform::current_thread_name;
  if (!sources.backtrace) sources.backtrace = capture_backtrace;
  return [path = std::move(path), previous = std::move(previous), sources = std::move(sources)](const PanicInfo& info) {
    LocalTimestamp at = sources.now();
    std::string bt = sources.backtrace();
    append_panic_record(path, format_panic_record(at, info, sources.thread_name(), bt));
    // Runs last, so the record has been attempted even if the earlier hook does not return.
    if (previous) previous(info);
  };
}

}  // namespace korvane::app
