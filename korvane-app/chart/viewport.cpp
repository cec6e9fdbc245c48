/*
 * Keeps the horizontal scroll position and the price range of a chart consistent under resizing,
 * panning, zooming and fitting. A scroll position is one fractional bar number, stored as
 * first_index plus frac_offset; changes to it pass through split, after clamping against
 * max_scroll or from latest_position. Since those limits depend on total and visible_count, both
 * must be up to date before a position is stored. The price functions work only on price_min and
 * price_max and leave the scroll position alone.
 */
#include "korvane-app/chart/viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane-core/kit/saturating_cast.h"

namespace korvane::chart {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Position 12.75 becomes first_index 12 and frac_offset 0.75. The offset is held just below 1, so
// it never amounts to a whole bar.
void split(ChartViewport& v, double x) {
  double f = std::floor(x);
  v.first_index = kit::saturating_cast<std::uint64_t>(f);
  v.frac_offset = std::min(0.999999999, std::max(0.0, x - f));
}

// Clamps x to [0, max scroll] and stores it; NaN counts as 0.
void store_clamped(ChartViewport& v, double x) {
  double m = static_cast<double>(max_scroll(v));
  if (!(x > 0.0)) x = 0.0;
  split(v, std::min(x, m));
}

// Where the view stands when it follows the newest bar: its right edge the margin past it.
double latest_position(const ChartViewport& v) {
  if (v.total <= v.visible_count) return 0.0;
  // With total 500, right_margin 10 and 100 visible, the target is 500 + 10 - 100 = 410.
  const std::uint64_t target = sat_sub(sat_add(v.total, latest_margin(v)), v.visible_count);
  return static_cast<double>(std::min(target, max_scroll(v)));
}

}  // namespace

std::uint64_t latest_margin(const ChartViewport& v) { return std::min(v.right_margin, v.visible_count / 2); }

std::uint64_t max_scroll(const ChartViewport& v) {
  if (v.total <= v.visible_count) return 0;
  // With total 500, right_margin 10 and 20 visible, extra is 40 and the limit is 530. first_index
  // can therefore lie beyond the last bar, and code that indexes the series with it must clamp
  // first.
  std::uint64_t extra = std::clamp<std::uint64_t>(v.visible_count, 40, 240);
  return sat_sub(sat_add(sat_add(v.total, v.right_margin), extra), v.visible_count);
}

std::uint64_t visible_count_for(float width, float spacing) {
  // The two extra slots cover bars cut off at the edges: 755 points at spacing 10 give 75 + 2 =
  // 77.
  return kit::saturating_cast<std::uint64_t>(std::floor(std::max(width / spacing, 0.0f))) + 2;
}

void set_viewport_width(ChartViewport& v, float width) {
  // A width that is not finite or is under 50 points leaves the whole viewport as it was.
  if (!std::isfinite(width) || width < 50.0f) return;
  const double r = right_edge(v);
  const std::uint64_t before = v.visible_count;
  // A narrower view that showed the newest bar keeps showing it: the right edge alone would
  // leave only the empty slots of the margin.
  const double total = static_cast<double>(v.total);
  const bool newest_shown = renderer::viewport_position(v) < total && r >= total;
  v.width = width;
  v.visible_count = visible_count_for(width, v.bar_spacing);
  // With total 500, right_margin 60 and spacing 10, narrowing from 1000 to 500 points takes the
  // visible count from 102 to 52. A right edge at 551 alone would start the view at 499, showing
  // one bar; the latest position, 474, shows 26.
  double x = std::max(r - static_cast<double>(v.visible_count), 0.0);
  if (newest_shown && v.visible_count < before) x = std::min(x, latest_position(v));
  store_clamped(v, x);
}

void scroll_to_latest(ChartViewport& v) { split(v, latest_position(v)); }

void set_scroll_position(ChartViewport& v, double position) { store_clamped(v, position); }

void pan_by_pixels(ChartViewport& v, float dx) {
  // A positive dx moves towards older bars: 30 points at spacing 10 lower the position by 3.
  store_clamped(v, renderer::viewport_position(v) - static_cast<double>(dx) / static_cast<double>(v.bar_spacing));
}

void zoom_at(ChartViewport& v, float factor, float anchor_x, std::uint64_t total) {
  v.total = total;
  if (total == 0) {
    v.first_index = 0;
    v.frac_offset = 0.0;
    return;
  }
  double a = std::min(std::max(static_cast<double>(v.width), 0.0), std::max(static_cast<double>(anchor_x), 0.0));
  // The bar under the anchor stays put. At position 100, spacing 10 and anchor 200 it is bar 120;
  // doubling the spacing gives position 120 - 10 = 110. Near either end the clamp wins and the
  // anchor shifts.
  double anchor_bar = renderer::viewport_position(v) + a / static_cast<double>(v.bar_spacing);
  float spacing = factor * v.bar_spacing;
  v.bar_spacing = std::isnan(spacing) ? v.bar_spacing : std::min(512.0f, std::max(1.0f, spacing));
  v.visible_count = visible_count_for(v.width, v.bar_spacing);
  store_clamped(v, anchor_bar - a / static_cast<double>(v.bar_spacing));
}

void zoom_price_axis(ChartViewport& v, float factor, float y) {
  float h = price_height(v);
  if (!(h > 0.0f)) return;
  float yy = std::min(h, std::max(0.0f, y));
  float t = 1.0f - yy / h;
  // q is the price under the pointer and keeps its place, since the new range is laid out around
  // it in the same proportion t.
  float q = v.price_min + t * (v.price_max - v.price_min);
  float span = std::fabs(v.price_max - v.price_min);
  // One call can at most halve the range. For 90 to 110 with the pointer midway, a factor of 0.1
  // asks for a span of 2 but gets 10, so 95 to 105.
  float floor_span = 0.5f * std::max(span, 0.002f * std::fabs(q));
  float product = factor * span;
  float next = std::isnan(product) ? floor_span : std::max(product, floor_span);
  next = std::max(next, 1e-8f);
  v.price_min = q - t * next;
  v.price_max = v.price_min + next;
}

void pan_price_by_pixels(ChartViewport& v, float dy) {
  float h = price_height(v);
  if (!(h > 0.0f)) return;
  auto d = static_cast<float>((static_cast<double>(v.price_max) - v.price_min) * dy / h);
  v.price_min += d;
  v.price_max += d;
}

void fit_price_range(ChartViewport& v, float low, float high) {
  if (!std::isfinite(low) || !std::isfinite(high)) return;
  float lo = std::min(low, high), hi = std::max(low, high);
  float mid = (lo + hi) / 2.0f;
  float span = hi - lo;
  // A range of 90 to 110 becomes 89 to 111, 5% more on each side. A flat price of 100 gets 99.9 to
  // 100.1, so the range never collapses to zero.
  float half = std::max(0.55f * span, 0.5f * std::max({span, 0.002f * std::fabs(mid), 1e-8f}));
  v.price_min = mid - half;
  v.price_max = mid + half;
}

float price_to_y(const ChartViewport& v, float price, float top) {
  float range = v.price_max - v.price_min;
  float t = range == 0.0f ? 0.5f : 1.0f - (price - v.price_min) / range;
  return top + price_height(v) * t;
}

float bar_center_x(const ChartViewport& v, double bar, float left) {
  return left + static_cast<float>((bar + 0.5 - renderer::viewport_position(v)) * v.bar_spacing);
}

std::pair<double, float> pixel_to_bar_price(float left, float top, float x, float y, const ChartViewport& v) {
  // Half a slot is taken off to invert bar_center_x, so a bar's centre maps to its whole index.
  double bar = renderer::viewport_position(v) + std::max(x - left, 0.0f) / static_cast<double>(v.bar_spacing) - 0.5;
  float h = price_height(v);
  float price =
      h == 0.0f ? v.price_min : v.price_min + (v.price_max - v.price_min) * (1.0f - std::max(y - top, 0.0f) / h);
  return {bar, price};
}

void auto_scale_price_range(ChartViewport& v, const market::CandleSeries& s) {
  if (s.empty()) return;
  std::uint64_t pad = v.visible_count / 20;
  if (pad < 3) pad = 2;
  std::uint64_t start = sat_sub(v.first_index, pad);
  // A fractional scroll uncovers part of one more bar on the right, which then counts towards the
  // range.
  std::uint64_t e = v.frac_offset > renderer::kFracEpsilon ? 1 : 0;
  std::uint64_t end = std::min<std::uint64_t>(
      sat_add(std::min(v.total, sat_add(sat_add(v.first_index, v.visible_count), e)), pad), s.size());
  // When the view holds no bars at all, the previous price range stays.
  if (start >= end) return;
  float low = std::numeric_limits<float>::infinity(), high = -std::numeric_limits<float>::infinity();
  for (std::uint64_t i = start; i < end; ++i) {
    if (!std::isnan(s.low[i])) low = std::min(low, s.low[i]);
    if (!std::isnan(s.high[i])) high = std::max(high, s.high[i]);
  }
  if (!std::isfinite(low) || !std::isfinite(high)) return;
  float lo = std::min(low, high), hi = std::max(lo, high);
  float mid = (lo + hi) / 2.0f;
  float span = std::fabs(hi - lo);
  float fl = std::max(span, 0.002f * std::fabs(mid));
  float half = std::max(0.55f * span, 0.5f * std::max(fl, 1e-8f));
  v.price_min = mid - half;
  v.price_max = mid + half;
}

}  // namespace korvane::chart
