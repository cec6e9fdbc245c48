// The viewport operations of a chart: every pan, zoom and fit clamps, floors and splits the
// scroll position the same way, and every painter maps bars and prices through the helpers here.
#pragma once

#include <cstdint>
#include <utility>

#include "korvane-core/market/candle_series.h"
#include "korvane-renderer/chart_viewport.h"

namespace korvane::chart {

using renderer::ChartViewport;

// Largest scroll position: total + right_margin + clamp(visible, 40, 240) - visible when the
// series is longer than the view, else 0 (saturating).
std::uint64_t max_scroll(const ChartViewport& v);
// Right edge in bar slots.
inline double right_edge(const ChartViewport& v) {
  return renderer::viewport_position(v) + static_cast<double>(v.visible_count);
}
// Price-area height in points (the volume band taken off).
inline float price_height(const ChartViewport& v) { return v.height * renderer::price_area_fraction(v); }

// The empty slots right of the newest bar when the view follows it: right_margin, but at most
// half the view, so a view zoomed in past the margin still shows its newest bars.
std::uint64_t latest_margin(const ChartViewport& v);
void set_viewport_width(ChartViewport& v, float width);
// Position total + latest_margin - visible when the series is longer than the view, else 0.
void scroll_to_latest(ChartViewport& v);
void set_scroll_position(ChartViewport& v, double position);
void pan_by_pixels(ChartViewport& v, float dx);
void zoom_at(ChartViewport& v, float factor, float anchor_x, std::uint64_t total);
void zoom_price_axis(ChartViewport& v, float factor, float y);
void pan_price_by_pixels(ChartViewport& v, float dy);
void fit_price_range(ChartViewport& v, float low, float high);
// Visible count for a spacing: floor(max(width / spacing, 0)) + 2.
std::uint64_t visible_count_for(float width, float spacing);

// y of a price: top + H * (1 - (price - min) / (max - min)), the middle for a zero range.
float price_to_y(const ChartViewport& v, float price, float top);
// x of bar i's centre.
float bar_center_x(const ChartViewport& v, double bar, float left);
// Screen point to (fractional bar index, price).
std::pair<double, float> pixel_to_bar_price(float left, float top, float x, float y, const ChartViewport& v);

// Price range from the visible bars with a small pad of bars on either side; nothing for an
// empty series or when no finite low and high is found.
void auto_scale_price_range(ChartViewport& v, const market::CandleSeries& s);

}  // namespace korvane::chart
