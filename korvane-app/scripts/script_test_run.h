#pragma once
// The quick feedback runs of the scripts workspace: the seeded one-minute bars every test run
// and backtest share, the editor's test run with its one-line or few-line result text, and the
// preview analysis that fills the profiler, trace and log views from one run.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::scripts {

struct SyntheticBars {
  std::vector<float> open, high, low, close, volume;
  std::vector<std::int64_t> time;
  std::size_t size() const { return close.size(); }
};

// The seed of a source: its byte sum with wrap-around, 1 for a sum of 0.
std::uint64_t source_seed(std::string_view source);

struct SyntheticBar {
  std::int64_t time = 0;
  float open = 0, high = 0, low = 0, close = 0, volume = 0;
};
// The seeded random walk behind synthetic_bars, one bar at a time, so a long backtest needs
// no copy of its bars.
class SyntheticWalk {
 public:
  explicit SyntheticWalk(std::string_view source);
  SyntheticBar next();

 private:
  std::uint64_t state_;
  float price_ = 100.0f;
  std::int64_t index_ = 0;
};
// `count` one-minute bars from a random walk seeded by the source's byte sum.
SyntheticBars synthetic_bars(std::string_view source, std::size_t count);

// "[min..max] last=x" over the finite values, four decimals; "(all NaN)" without any.
std::string series_range_text(std::span<const float> values);
// Shortest decimal text that reads back, never in exponent form; "NaN", "inf", "-inf".
std::string number_text(double value);

// Parses, checks and evaluates the source once over 200 synthetic bars under the sandbox
// limits; the result text starts with ✓, ⚠ or ❌. Never fails.
std::string test_run_script(std::string_view source);

// The Playground's Evaluate: parses only.
std::string playground_evaluate(std::string_view input);

// One recorded bar of a preview run: named values already written as text.
struct TraceRow {
  std::vector<std::pair<std::string, std::string>> values;
  std::uint64_t bar = 0;
};

enum class LogLevel : std::uint8_t { Debug = 0, Info = 1, Warn = 2, Error = 3 };
struct LogEntry {
  std::string message;
  std::int64_t time_ms = 0;
  LogLevel level = LogLevel::Info;
};

// What one preview run records for the profiler, trace and log views.
struct PreviewRecord {
  std::vector<std::string> lines;           // the source split into lines
  std::vector<std::uint64_t> line_time_us;  // time spent per line
  std::vector<std::uint64_t> line_steps;    // evaluation steps per line
  std::uint64_t total_steps = 0;            // steps of the whole run
  std::vector<TraceRow> trace;              // one row per bar, bindings then plots then output
  std::vector<LogEntry> log;
};

// Runs the source statement by statement over the same bars and limits as the test run,
// attributing steps and time to the line each statement starts on. `now_ms` stamps the log.
PreviewRecord preview_run(std::string_view source, std::int64_t now_ms);

}  // namespace korvane::scripts
