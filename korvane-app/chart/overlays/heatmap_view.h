// The view of a heatmap chart over its depth history: the time window its x axis shows, the
// price range that fits the depth and bars in that window, and the centred status notice.
// The window and range maths are pure; the panel steps read the history under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-core/market/heatmap.h"
#include "korvane-core/market/timeframe.h"

struct ImDrawList;

namespace korvane::chart {

struct PanelFrame;

// Oldest and newest snapshot times and the snapshot count of a depth history.
struct DepthHistoryStats {
  std::int64_t oldest = 0, newest = 0;
  std::size_t count = 0;
};
DepthHistoryStats depth_history_stats(const market::HeatmapBuffer& b);

// The last horizontal fit of a heatmap chart: fitted bar count (0 = none) and right edge.
struct HeatmapFit {
  std::uint64_t visible = 0;
  double right = 0;
};

// The visible time window of a heatmap chart and its column step. A fixed window (the chart
// follows the newest data) ignores the pan offset from the last fit.
HeatmapWindow heatmap_time_window(std::span<const std::int64_t> times, const ChartViewport& v, market::Timeframe tf,
                                  std::uint32_t sample_interval_ms, bool auto_fit_to_buffer,
                                  const DepthHistoryStats& depth, bool fixed_window, HeatmapFit fit);

// The time under x of a heatmap chart's window over the pane p (clamped to the window).
std::int64_t heatmap_time_at(const HeatmapWindow& w, float x, const Rect& p);

// (min, max) over the mid, best bid and best ask of the columns [range) and the highs and lows
// (opens and closes when a bar is wider than half the window) of the bars overlapping
// [from_ms, to_ms]; only positive finite prices count.
std::optional<std::pair<float, float>> visible_price_range(const market::HeatmapBuffer& b,
                                                           market::HeatmapColumnRange range,
                                                           const market::CandleSeries& s, market::Timeframe tf,
                                                           std::int64_t from_ms, std::int64_t to_ms);

// The same over the snapshots of [from_ms, to_ms], read under the history's lock; nothing
// without a history.
std::optional<std::pair<float, float>> heatmap_price_range(const DepthHistoryReader& read,
                                                           const market::CandleSeries& s, market::Timeframe tf,
                                                           std::int64_t from_ms, std::int64_t to_ms);

// A status line centred in the rectangle (monospace, 11 points, text2 at alpha 200).
void draw_centered_notice(ImDrawList* dl, Rect r, const ui::ThemeColors& theme, std::string_view text);

// Panel steps of a heatmap chart with a depth history (other charts: nothing).
// Before the viewport update: the history's stats, and its span into ctx.heatmap_span_ms.
DepthHistoryStats heatmap_depth_stats(PanelFrame& f);
// After input: the time window into ctx.heatmap_window and, with auto-scale, the price range
// fitted to the window. True when it set the price range.
bool update_heatmap_view(PanelFrame& f, const DepthHistoryStats& depth);

}  // namespace korvane::chart
