/*
 * Works out which stretch of time and which prices a heatmap chart shows. heatmap_depth_stats
 * first takes the ends and count of the depth history; update_heatmap_view then combines them with
 * the bars, the viewport and the last fit into ctx.heatmap_window and, with auto-scale on, fits
 * the price axis to what lies in that window. The history is reached through a reader callback, so
 * results are copied out inside it and no reference to the buffer is kept.
 */
#include "korvane-app/chart/overlays/heatmap_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::chart {

namespace {

// A sum overflows only when both operands have the same sign, so the sign of b alone tells which
// limit to return.
std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Here the direction is reversed: taking away a negative b can only overflow upwards.
std::int64_t sub_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t round_ms(double x) { return kit::saturating_cast<std::int64_t>(std::round(x)); }

std::int64_t bar_ms(market::Timeframe tf) { return std::max<std::int64_t>(market::timeframe_duration_ms(tf), 1); }

}  // namespace

// Relies on the columns being in time order. An empty buffer gives a count of 0, which
// update_heatmap_view takes as no history.
DepthHistoryStats depth_history_stats(const market::HeatmapBuffer& b) {
  if (b.columns.empty()) return {};
  return {b.columns.front().time, b.columns.back().time, b.columns.size()};
}

std::int64_t heatmap_time_at(const HeatmapWindow& w, float x, const Rect& p) {
  const double span = static_cast<double>(std::max<std::int64_t>(w.to_ms - w.from_ms, 1));
  // The minimum width of 1 avoids dividing by zero on a collapsed pane. For a window of 1000 ..
  // 5000, a quarter of the way across gives 2000.
  const double frac = std::clamp((x - p.left) / std::max(p.right - p.left, 1.0f), 0.0f, 1.0f);
  return w.from_ms + kit::saturating_cast<std::int64_t>(std::round(span * frac));
}

HeatmapWindow heatmap_time_window(std::span<const std::int64_t> times, const ChartViewport& v, market::Timeframe tf,
                                  std::uint32_t sample_interval_ms, bool auto_fit_to_buffer,
                                  const DepthHistoryStats& depth, bool fixed_window, HeatmapFit fit) {
  const std::int64_t oldest = depth.oldest, newest = depth.newest;
  const std::int64_t b = std::max<std::int64_t>(sample_interval_ms, 1);
  // The column step is the mean spacing of the snapshots, but at least half the configured
  // interval. 101 snapshots over 50000 ms average 500; with an interval of 2000 the step becomes
  // 1000. Fewer than two have no spacing, so the interval itself is used.
  const std::int64_t t =
      depth.count < 2
          ? b
          : std::max(std::max<std::int64_t>(sub_sat(newest, oldest) / static_cast<std::int64_t>(depth.count - 1), 1),
                     b / 2);
  const std::int64_t d = bar_ms(tf);

  std::int64_t start = 0, end = 0;
  const std::uint64_t n = times.size();
  if (n > 0) {
    const std::uint64_t first = v.first_index;
    // When the viewport starts beyond the last bar there is no bar time to take, so the window
    // starts at the oldest snapshot.
    start = first < n ? times[first] : oldest;
    // Kept at least one past the first visible bar, so the index below is never negative and the
    // window covers at least that bar.
    const std::uint64_t past = std::max(renderer::visible_end(v, n), first < n ? first + 1 : n);
    end = std::max(add_sat(times[std::min(past, n) - 1], d), newest);
    // A start at or after the end would give an empty window; it becomes the one bar duration
    // before that start.
    if (start >= end) {
      end = start;
      start = sub_sat(start, d);
    }
  } else if (oldest < newest) {
    start = oldest;
    end = newest;
  } else {
    end = std::max<std::int64_t>(newest, 1);
    start = sub_sat(end, d);
  }

  // Auto-fit replaces the window found above with one laid out around the snapshots.
  if (auto_fit_to_buffer && oldest < newest) {
    const std::int64_t span = std::max(sub_sat(newest, oldest), t);
    // At zoom 1 the snapshots fill at most about 82% of the window, which is at least 24 steps
    // long. A span of 82000 ms gives a length of about 100000.
    const std::int64_t base = std::max({kit::saturating_cast<std::int64_t>(std::ceil(static_cast<double>(span) / 0.82)),
                                        kit::saturating_cast<std::int64_t>(24.0 * static_cast<double>(t)), t});
    const double visible = static_cast<double>(std::max<std::uint64_t>(v.visible_count, 1));
    // Showing half as many bars as at the last fit halves the length, within the limits 0.2 and
    // 25.
    const double zoom = std::clamp(visible / static_cast<double>(std::max<std::uint64_t>(fit.visible, 1)), 0.2, 25.0);
    const std::int64_t length = std::max(round_ms(static_cast<double>(base) * zoom), t);
    const std::int64_t extra = sub_sat(length, span);
    // About 35% of the spare time goes to the left and the rest to the right: 18000 ms splits into
    // 6300 and 11700. Zooming in can make it negative, but the max with t below still leaves one
    // step on each side, so before panning no snapshot is cut off.
    const std::int64_t left_pad = round_ms(0.35 * static_cast<double>(extra));
    const std::int64_t right_pad = sub_sat(extra, left_pad);
    std::int64_t offset = 0;
    if (!fixed_window && fit.visible > 0) {
      const double right = renderer::viewport_position(v) + static_cast<double>(v.visible_count);
      // Turns a pan in bars into time: 10 bars past the fitted edge, with 100 bars fitted and a
      // length of 100000 ms, shift the window by 10000 ms.
      offset = round_ms(static_cast<double>(length) / static_cast<double>(fit.visible) * (right - fit.right));
    }
    start = add_sat(sub_sat(oldest, std::max(left_pad, t)), offset);
    end = std::max(add_sat(add_sat(newest, std::max(right_pad, t)), offset), add_sat(start, t));
  }
  return {start, end, t};
}

std::optional<std::pair<float, float>> visible_price_range(const market::HeatmapBuffer& b,
                                                           market::HeatmapColumnRange range,
                                                           const market::CandleSeries& s, market::Timeframe tf,
                                                           std::int64_t from_ms, std::int64_t to_ms) {
  // Starting from opposite infinities lets the first accepted price set both ends; if none is
  // accepted, lo stays above hi and the result is empty.
  float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
  auto take = [&](float x) {
    if (std::isfinite(x) && x > 0.0f) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  };
  for (std::size_t i = range.first; i < std::min(range.last, b.columns.size()); ++i) {
    const market::HeatmapColumn& c = b.columns[i];
    take(c.mid);
    take(c.best_bid);
    take(c.best_ask);
  }
  const std::int64_t d = bar_ms(tf);
  // A window narrower than two bars shows bodies, not wicks.
  const bool bodies = std::max<std::int64_t>(sub_sat(to_ms, from_ms), 1) / 2 < d;
  auto i =
      static_cast<std::size_t>(std::lower_bound(s.time.begin(), s.time.end(), sub_sat(from_ms, d)) - s.time.begin());
  for (; i < s.size() && s.time[i] <= to_ms; ++i) {
    if (add_sat(s.time[i], d) < from_ms) continue;
    take(bodies ? s.open[i] : s.high[i]);
    take(bodies ? s.close[i] : s.low[i]);
  }
  if (!(lo <= hi)) return std::nullopt;
  return std::pair{lo, hi};
}

std::optional<std::pair<float, float>> heatmap_price_range(const DepthHistoryReader& read,
                                                           const market::CandleSeries& s, market::Timeframe tf,
                                                           std::int64_t from_ms, std::int64_t to_ms) {
  std::optional<std::pair<float, float>> out;
  if (!read) return out;
  read([&](const market::HeatmapBuffer& b) {
    out = visible_price_range(b, market::depth_history_range(b, from_ms, to_ms), s, tf, from_ms, to_ms);
  });
  return out;
}

void draw_centered_notice(ImDrawList* dl, Rect r, const ui::ThemeColors& theme, std::string_view text) {
  draw_text_anchored(dl, 11.0f, (r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f,
                     col(kit::at_alpha(kit::unmultiply(theme.text2), 200)), text, 0.5f, 0.5f,
                     ui::find_font(ui::FontFamily::Monospace, 11.0f));
}

DepthHistoryStats heatmap_depth_stats(PanelFrame& f) {
  DepthHistoryStats out;
  if (!is_chart_type(f.st.chart_type, chart_types::ChartType::Heatmap) || !f.ctx.read_depth_history) return out;
  f.ctx.read_depth_history([&](const market::HeatmapBuffer& b) {
    out = depth_history_stats(b);
    f.ctx.heatmap_span_ms = market::depth_history_span(b);
  });
  return out;
}

bool update_heatmap_view(PanelFrame& f, const DepthHistoryStats& depth) {
  ChartViewState& st = f.st;
  if (!is_chart_type(st.chart_type, chart_types::ChartType::Heatmap) || !f.ctx.read_depth_history || depth.count == 0)
    return false;
  const chart_types::HeatmapSettings& hs = st.studies.heatmap_settings;
  const HeatmapWindow w =
      heatmap_time_window(f.series.time, st.viewport, st.timeframe, hs.sample_interval_ms, hs.auto_fit_to_buffer, depth,
                          st.auto_scroll, {st.heatmap_anchor_visible, st.heatmap_anchor_right});
  // Stored before the auto-scale test, so the window is up to date even when this returns false
  // because the price range is set by hand.
  f.ctx.heatmap_window = w;
  if (!st.viewport.auto_scale) return false;
  const auto range = heatmap_price_range(f.ctx.read_depth_history, f.series, st.timeframe, w.from_ms, w.to_ms);
  if (!range) return false;
  fit_price_range(st.viewport, range->first, range->second);
  return true;
}

}  // namespace korvane::chart
