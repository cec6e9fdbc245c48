/*
 * Works on the market side of a chart: places its viewport at the newest bars, clears its
 * footprint state and picks the candle series it shows.
 */
#include "korvane-app/app/market_data/chart_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane::app {

namespace {

// Adds without wrapping, so a huge total or margin stays at the maximum.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

void scroll_to_latest(DataViewport& v) {
  double pos = 0;
  if (v.visible_count < v.total) {
    const std::uint64_t want = sat_add(v.total, v.right_margin);
    // With 1000 bars, 100 visible and a margin of 5, want is 1005 and room 1105, so the position
    // is 905 within a limit of 1005. If all bars fit, it stays 0.
    const std::uint64_t room = sat_add(sat_add(v.total, std::clamp<std::uint64_t>(v.visible_count, 40, 240)),
                                       v.right_margin);
    const double hi = room > v.visible_count ? static_cast<double>(room - v.visible_count) : 0.0;
    const double p = want > v.visible_count ? static_cast<double>(want - v.visible_count) : 0.0;
    pos = std::clamp(p, 0.0, hi);
  }
  const double whole = std::floor(pos);
  // The constant is 2^64; converting a double that large to the integer would be undefined.
  v.first_index = whole >= 1.8446744073709552e19 ? std::numeric_limits<std::uint64_t>::max()
                                                  : static_cast<std::uint64_t>(whole);
  v.frac_offset = std::clamp(pos - whole, 0.0, 0.999999999);
}

void reset_footprint(ChartWindowState& c) {
  c.footprint.reset();
  c.footprint_progress.reset();
  c.footprint_loading = false;
  c.footprint_exhausted = false;
  c.footprint_older_requested = false;
  c.footprint_cursor.reset();
  c.footprint_status.reset();
}

feed::SharedCandleSeries chart_display_series(const ChartWindowState& c,
                                              const std::map<std::string, feed::SharedCandleSeries>& shared) {
  // The chart's own series wins over the one shared by symbol; null means neither exists.
  if (c.series) return c.series;
  if (auto it = shared.find(c.symbol); it != shared.end()) return it->second;
  return nullptr;
}

}  // namespace korvane::app
