/*
 * Turns order-book depth snapshots into one value per bar between -1 (all asks) and 1 (all bids),
 * and formats the texts that show it. ob_imbalance_values converts the percentage to a band,
 * scores each snapshot through ob_imbalance_of, then averages the scores bar by bar in one forward
 * pass. That pass needs both snapshots and bar times in ascending order.
 */
#include "korvane-app/chart/overlays/ob_imbalance.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "korvane-app/ui/arabic_shaping.h"

namespace korvane::chart {

namespace {

constexpr std::uint16_t kImbalanceKey = 830, kDepthKey = 831;

// Prevents "-0.00": -0.004 would round to it, so it is shown as 0.
float shown_value(float v) { return std::fabs(v) < 0.005f ? 0.0f : v; }

// Arabic is shaped with its numbers, so they stand where a right-to-left reader expects them.
std::string display_line(std::string text, ui::Language lang) {
  return lang == ui::Language::Arabic ? ui::shape_arabic_uncached(text) : text;
}

// Converting NaN or an out-of-range double to an integer is undefined, so both cases are handled
// first.
std::int32_t to_i32(double x) {
  if (std::isnan(x)) return 0;
  return static_cast<std::int32_t>(std::clamp(x, -2147483648.0, 2147483647.0));
}

std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  return __builtin_add_overflow(a, b, &r) ? (b > 0 ? INT64_MAX : INT64_MIN) : r;
}

}  // namespace

std::optional<float> ob_imbalance_of(const market::HeatmapColumn& c, float band) {
  float mid = c.mid;
  if (!(mid > 0.0f) || !std::isfinite(mid)) {
    if (c.best_bid > 0.0f && c.best_ask > 0.0f)
      mid = (c.best_bid + c.best_ask) / 2.0f;
    else
      mid = std::isnan(c.best_bid) ? c.best_ask : std::max(c.best_bid, c.best_ask);
  }
  if (!(mid > 0.0f) || !(c.row_height > 0.0f)) return std::nullopt;
  // Prices become row numbers: mid 100, row height 0.5 and band 0.25 give rows 150 to 200 for bids
  // and 200 to 250 for asks.
  const double s = 1.0 / std::max(c.row_height, 0x1p-23f);
  const std::int32_t lo = to_i32(std::floor(s * (1.0 - band) * mid));
  const std::int32_t m = to_i32(std::round(mid * s));
  const std::int32_t hi = to_i32(std::ceil(s * mid * (1.0 + band)));
  const float bid = market::heatmap_rows_in_range(c, lo, m).first;
  const float ask = market::heatmap_rows_in_range(c, m, hi).second;
  // An empty band counts as balanced and still enters the bar's mean, unlike a snapshot without a
  // usable mid.
  if (bid + ask <= 0x1p-23f) return 0.0f;
  return std::clamp((bid - ask) / (bid + ask), -1.0f, 1.0f);
}

std::vector<float> ob_imbalance_values(std::span<const market::HeatmapColumn> columns,
                                       std::span<const std::int64_t> times, std::int64_t bar_ms, float percentile) {
  std::vector<float> values(times.size(), std::numeric_limits<float>::quiet_NaN());
  if (times.empty()) return values;
  const float band = std::isnan(percentile) ? 0.0005f : std::clamp(percentile / 100.0f, 0.0005f, 0.5f);
  std::vector<std::pair<std::int64_t, float>> kept;
  for (const market::HeatmapColumn& c : columns)
    if (auto v = ob_imbalance_of(c, band)) kept.emplace_back(c.time, *v);
  const std::int64_t d = std::max<std::int64_t>(bar_ms, 1);
  // Only moves forward, past snapshots older than the current bar.
  std::size_t k = 0;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::int64_t t0 = times[i];
    std::int64_t t1 = i + 1 < times.size() ? times[i + 1] : sat_add(t0, d);
    // Gives every bar at least 1 ms, even when two open times are equal.
    t1 = std::max(t1, sat_add(t0, 1));
    while (k < kept.size() && kept[k].first < t0) ++k;
    double sum = 0;
    int n = 0;
    for (std::size_t j = k; j < kept.size() && kept[j].first < t1; ++j) sum += kept[j].second, ++n;
    if (n > 0) values[i] = std::clamp(static_cast<float>(sum / n), -1.0f, 1.0f);
  }
  return values;
}

std::string ob_imbalance_legend(float percentile, std::optional<float> last, ui::Language lang) {
  // 5.04 prints as "5%", 2.5 as "2.5%".
  const bool whole = std::fabs(percentile - std::round(percentile)) <= 0.05f;
  std::string text(ui::raw_text(ui::TextKey{kDepthKey}, lang));
  text += whole ? fmt::format(" {:.0f}%", percentile) : fmt::format(" {:.1f}%", percentile);
  if (last) text += fmt::format(" {:.2f}", shown_value(*last));
  return display_line(std::move(text), lang);
}

std::string ob_imbalance_plot_label(float last, ui::Language lang) {
  return display_line(fmt::format("{} {:.2f}", ui::raw_text(ui::TextKey{kImbalanceKey}, lang), shown_value(last)),
                      lang);
}

}  // namespace korvane::chart
