// unity-build: off (file-local names shared with other sources of its target)
#include "korvane-core/market/timeframe.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

namespace korvane::market {
namespace {

struct KindInfo {
  const char* name;
  const char* label;     // fixed label, or the unit letter of a custom kind
  std::int64_t unit_ms;  // fixed duration, or the duration of one custom unit
};

// Rows are indexed by the numeric value of TimeframeKind, so their order must match the enum; a
// swapped row would silently give a kind another's name and duration.
constexpr std::array<KindInfo, kTimeframeKindCount> kKinds{{
    {"S1", "1s", 1000},
    {"M1", "1m", 60000},
    {"M3", "3m", 180000},
    {"M5", "5m", 300000},
    {"M15", "15m", 900000},
    {"M30", "30m", 1800000},
    {"H1", "1h", 3600000},
    {"H2", "2h", 7200000},
    {"H4", "4h", 14400000},
    {"H6", "6h", 21600000},
    {"H12", "12h", 43200000},
    {"D1", "1d", 86400000},
    {"W1", "1w", 604800000},
    {"W3", "3w", 1814400000},
    {"MN1", "1M", 2592000000},
    {"CustomSeconds", "s", 1000},
    {"CustomMinutes", "m", 60000},
    {"CustomHours", "h", 3600000},
    {"CustomDays", "d", 86400000},
    {"CustomWeeks", "w", 604800000},
    {"CustomMonths", "M", 2592000000},
}};

const KindInfo& info(TimeframeKind k) {
  auto i = static_cast<std::uint32_t>(k);
  // A kind number outside the table reads row 1 (M1), so the array is never indexed past its end.
  return kKinds[i < kTimeframeKindCount ? i : 1];
}

std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // Addition can only overflow when both operands have the same sign, so the sign of b alone tells
  // which limit was passed.
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

}  // namespace

std::int64_t timeframe_duration_ms(Timeframe tf) {
  const KindInfo& k = info(tf.kind);
  if (!tf.is_custom()) return k.unit_ms;
  std::int64_t n = std::max<std::uint32_t>(tf.count, 1);
  std::int64_t r;
  // Only months can get here: 4294967295 weeks is about 2.6e18 ms and fits, while as many months
  // is about 1.1e19 and does not.
  if (__builtin_mul_overflow(n, k.unit_ms, &r)) return std::numeric_limits<std::int64_t>::max();
  return r;
}

// Bar boundaries are multiples of the duration counted from time 0. With M5, t = 1000000 leaves a
// remainder of 100000 and gives 900000.
std::int64_t timeframe_bar_start(Timeframe tf, std::int64_t t) { return t - t % timeframe_duration_ms(tf); }

std::string timeframe_label(Timeframe tf) {
  const KindInfo& k = info(tf.kind);
  if (!tf.is_custom()) return k.label;
  return fmt::format("{}{}", tf.count, k.label);
}

const char* timeframe_variant_name(TimeframeKind kind) { return info(kind).name; }

std::string timeframe_debug_text(Timeframe tf) {
  if (!tf.is_custom()) return info(tf.kind).name;
  return fmt::format("{}({})", info(tf.kind).name, tf.count);
}

std::vector<std::pair<std::int64_t, std::int64_t>> footprint_history_chunks(std::int64_t from, std::int64_t to,
                                                                            Timeframe tf) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  if (from >= to) return out;
  std::int64_t w;
  if (tf.kind == TimeframeKind::S1 || tf.kind == TimeframeKind::M1) {
    w = 300000;
  } else if (!tf.is_custom()) {
    w = timeframe_duration_ms(tf);
  } else {
    std::int64_t d = timeframe_duration_ms(tf);
    // Picks a target span by bar length, then rounds it down to whole bars, with at least one bar.
    // Seven minutes (420000) targets 900000, fits twice and gives 840000; two hours exceeds
    // 3300000, so its window is a single bar.
    std::int64_t m = d <= 300000 ? 300000 : d <= 1800000 ? 900000 : 3300000;
    std::int64_t dp = std::max<std::int64_t>(d, 1);
    std::int64_t q = m / dp;
    w = std::max<std::int64_t>(dp * std::max<std::int64_t>(q, 1), 1);
  }
  // The first window opens on a bar boundary, so it can begin before from; the last is cut at to
  // and may end inside a bar.
  std::int64_t s = timeframe_bar_start(tf, from);
  while (s < to) {
    // w is at least 1 and s is below to, so each pass moves forward; the saturating add keeps a
    // huge w from wrapping to a negative end.
    std::int64_t e = std::min(sat_add(s, w), to);
    out.emplace_back(s, e);
    s = e;
  }
  return out;
}

std::optional<std::size_t> timeframe_index_in(std::span<const Timeframe> timeframes, Timeframe tf) {
  for (std::size_t i = 0; i < timeframes.size(); ++i)
    if (timeframes[i] == tf) return i;
  return std::nullopt;
}

}  // namespace korvane::market
