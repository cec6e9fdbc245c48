/*
 * Snaps a pointer position to a candle value and supplies starting values for position boxes and
 * Wyckoff phase labels. Snapping first picks a bar, then compares the four values of that bar by
 * their distance on screen, and returns the input point unchanged when a test fails. The defaults
 * are worked out from the viewport or from two corner points, so that they fit what is being
 * drawn.
 */
#include "korvane-app/drawing/magnet.h"

#include <algorithm>
#include <cmath>

namespace korvane::drawing {

MagnetResult magnet_snap(const WorldPoint& w, const SeriesColumns& series, const ChartViewport& v) {
  const std::size_t rows = series.rows();
  // Each column must cover all rows before it is indexed. The finite check has to come before the
  // rounding, because casting NaN or infinity to an integer is undefined.
  if (rows == 0 || series.open.size() < rows || series.high.size() < rows || series.low.size() < rows ||
      series.close.size() < rows || !std::isfinite(w.candle_idx))
    return {w, false};
  const double rounded = std::round(w.candle_idx);
  const std::uint64_t i = rounded <= 0.0 ? 0 : static_cast<std::uint64_t>(rounded);
  const std::size_t bar = static_cast<std::size_t>(std::min<std::uint64_t>(i, rows - 1));
  // Measured from the bar actually used, so a pointer far past the last bar never snaps to it.
  if (std::fabs(static_cast<double>(bar) - w.candle_idx) * v.bar_spacing > 0.6 * v.bar_spacing) return {w, false};
  const float h = drawing_price_height(v);
  // The pane's top is left out, as only differences between two y values are used.
  auto y = [&](float p) {
    return v.price_max == v.price_min ? h * 0.5f : h * (1.0f - (p - v.price_min) / (v.price_max - v.price_min));
  };
  const float values[4] = {series.open[bar], series.high[bar], series.low[bar], series.close[bar]};
  const float yw = y(w.price);
  float best = std::fabs(y(values[0]) - yw);
  float best_value = values[0];
  for (int k = 1; k < 4; ++k) {
    const float d = std::fabs(y(values[k]) - yw);
    // Strictly less, so on a tie the earlier of open, high, low, close wins.
    if (d < best) {
      best = d;
      best_value = values[k];
    }
  }
  // Written as a negation so that a NaN distance also counts as no snap.
  if (!(best <= 10.0f)) return {w, false};
  return {WorldPoint{static_cast<double>(bar), best_value}, true};
}

Shape default_position_shape(bool is_short, const WorldPoint& q, const ChartViewport& v, const ShapeStyle& style) {
  const float a = std::max(std::fabs(q.price), 0.000001f);
  float r = std::fabs(v.price_max - v.price_min);
  // The floor keeps the range above zero on a flat or NaN price scale, which also keeps the clamp
  // bounds below in order.
  if (std::isnan(r) || r < 0.005f * a) r = 0.005f * a;
  // Aims at 1% of the price, held between 4% and 18% of the visible range. At price 100 with a
  // range of 20 the risk is 1, so a long gets 99 and 102.
  const float risk = std::clamp(0.01f * a, 0.04f * r, 0.18f * r);
  const double n = std::clamp(std::round(static_cast<double>(v.visible_count) * 0.2), 15.0, 60.0);
  const ShapeId id = ShapeId::v4();
  if (is_short)
    return ShortPosition{id, q.price, q.price + risk, q.price - 2.0f * risk, q.candle_idx, q.candle_idx + n, style};
  return LongPosition{id, q.price, q.price - risk, q.price + 2.0f * risk, q.candle_idx, q.candle_idx + n, style};
}

namespace {

struct PhaseRow {
  const char* label;
  float fx, fy;
};

std::vector<WyckoffPhase> place_phases(const WorldPoint& p1, const WorldPoint& p2, std::span<const PhaseRow> rows,
                                       const ColorRgba& color) {
  // Corners may come in either order. Fractions run from the earlier index and down from the
  // higher price: for (0, 100) and (100, 200), the row 0.18, 0.94 lands at (18, 106).
  const double left = std::min(p1.candle_idx, p2.candle_idx);
  const double width = std::max(p1.candle_idx, p2.candle_idx) - left;
  const float top = std::max(p1.price, p2.price);
  const float height = top - std::min(p1.price, p2.price);
  std::vector<WyckoffPhase> out;
  out.reserve(rows.size());
  for (const PhaseRow& r : rows)
    out.push_back(WyckoffPhase{r.label, WorldPoint{left + r.fx * width, top - r.fy * height}, color});
  return out;
}

}  // namespace

std::vector<WyckoffPhase> default_accumulation_phases(const WorldPoint& p1, const WorldPoint& p2) {
  static constexpr PhaseRow kRows[] = {{"PS", 0.08f, 0.58f}, {"SC", 0.18f, 0.94f},     {"AR", 0.34f, 0.24f},
                                       {"ST", 0.48f, 0.66f}, {"Spring", 0.64f, 0.98f}, {"LPS", 0.78f, 0.48f},
                                       {"SOS", 0.92f, 0.16f}};
  return place_phases(p1, p2, kRows, {0.4f, 0.8f, 1.0f, 1.0f});
}

std::vector<WyckoffPhase> default_distribution_phases(const WorldPoint& p1, const WorldPoint& p2) {
  static constexpr PhaseRow kRows[] = {{"PSY", 0.08f, 0.42f}, {"BC", 0.20f, 0.08f},   {"AR", 0.36f, 0.80f},
                                       {"ST", 0.50f, 0.26f},  {"LPSY", 0.66f, 0.58f}, {"SOW", 0.82f, 0.92f},
                                       {"UTAD", 0.92f, 0.02f}};
  return place_phases(p1, p2, kRows, {1.0f, 0.5f, 0.3f, 1.0f});
}

}  // namespace korvane::drawing
