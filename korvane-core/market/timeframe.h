// Candle intervals: the 15 fixed ones and six custom kinds carrying a count.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korvane::market {

// The numeric value is the stored kind number; do not reorder.
enum class TimeframeKind : std::uint32_t {
  S1 = 0,
  M1 = 1,
  M3 = 2,
  M5 = 3,
  M15 = 4,
  M30 = 5,
  H1 = 6,
  H2 = 7,
  H4 = 8,
  H6 = 9,
  H12 = 10,
  D1 = 11,
  W1 = 12,
  W3 = 13,
  MN1 = 14,
  CustomSeconds = 15,
  CustomMinutes = 16,
  CustomHours = 17,
  CustomDays = 18,
  CustomWeeks = 19,
  CustomMonths = 20,
};

inline constexpr std::uint32_t kTimeframeKindCount = 21;

constexpr bool timeframe_kind_is_custom(TimeframeKind k) {
  return static_cast<std::uint32_t>(k) >= static_cast<std::uint32_t>(TimeframeKind::CustomSeconds);
}

struct Timeframe {
  TimeframeKind kind = TimeframeKind::M1;
  std::uint32_t count = 0;  // only meaningful for the custom kinds

  constexpr Timeframe() = default;
  constexpr Timeframe(TimeframeKind k) : kind(k) {}  // NOLINT: fixed variants read naturally
  constexpr Timeframe(TimeframeKind k, std::uint32_t n) : kind(k), count(n) {}

  static constexpr Timeframe custom_seconds(std::uint32_t n) { return {TimeframeKind::CustomSeconds, n}; }
  static constexpr Timeframe custom_minutes(std::uint32_t n) { return {TimeframeKind::CustomMinutes, n}; }
  static constexpr Timeframe custom_hours(std::uint32_t n) { return {TimeframeKind::CustomHours, n}; }
  static constexpr Timeframe custom_days(std::uint32_t n) { return {TimeframeKind::CustomDays, n}; }
  static constexpr Timeframe custom_weeks(std::uint32_t n) { return {TimeframeKind::CustomWeeks, n}; }
  static constexpr Timeframe custom_months(std::uint32_t n) { return {TimeframeKind::CustomMonths, n}; }

  constexpr bool is_custom() const { return timeframe_kind_is_custom(kind); }

  // The count only takes part for custom kinds.
  friend constexpr bool operator==(const Timeframe& a, const Timeframe& b) {
    if (a.kind != b.kind) return false;
    return !a.is_custom() || a.count == b.count;
  }
};

// Duration in ms; months are 30 days. A custom count of 0 (never created by the program, but
// possibly read from old settings) is treated as 1 so that bar maths never divides by zero.
// Huge custom products saturate at the signed 64-bit maximum.
std::int64_t timeframe_duration_ms(Timeframe tf);

// Open time of the bar holding t: t - (t % duration), the remainder taking the sign of t.
std::int64_t timeframe_bar_start(Timeframe tf, std::int64_t t);

// Short label: "1m", "4h", "1M" (month), custom "15m".
std::string timeframe_label(Timeframe tf);

// Variant name ("H12", "CustomMinutes") without the count.
const char* timeframe_variant_name(TimeframeKind kind);

// Diagnostic form: "H12", "CustomMinutes(15)".
std::string timeframe_debug_text(Timeframe tf);

// Bar-aligned [start, end) windows covering [from, to) for the footprint history task.
std::vector<std::pair<std::int64_t, std::int64_t>> footprint_history_chunks(std::int64_t from, std::int64_t to,
                                                                            Timeframe tf);

// Position of the first element equal to tf.
std::optional<std::size_t> timeframe_index_in(std::span<const Timeframe> timeframes, Timeframe tf);

}  // namespace korvane::market
