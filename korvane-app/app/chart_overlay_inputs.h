#pragma once
// What a chart's panel context takes from the market state besides its series: the heatmap
// window and depth snapshots of its symbol, the sweep detector fed from the symbol's trade tape,
// and the study settings of the chart's own record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-core/chart_types/study_settings.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/timeframe.h"
#include "korvane-renderer/chart_viewport.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::app {

struct MarketState;

// Times of the oldest and newest snapshot of a symbol's depth history and how many it holds.
struct DepthHistoryExtent {
  std::int64_t oldest = 0, newest = 0;
  std::size_t count = 0;
};

// Where the heatmap view was last fitted: its bar count and right edge (count 0: never).
struct HeatmapAnchor {
  std::uint64_t visible = 0;
  double right = 0;
};

// The visible time window of a heatmap chart: the visible bars' times, widened around the depth
// history when the view fits it, and moved with the view's pan away from its fitted right edge
// unless the window is held fixed (following the newest bar).
chart::HeatmapWindow heatmap_time_window(const market::CandleSeries& series, const renderer::ChartViewport& v,
                                         market::Timeframe tf, const chart_types::HeatmapSettings& settings,
                                         const DepthHistoryExtent& depth, bool fixed_window, HeatmapAnchor anchor);

// The chart record's study settings into the panel's study state, every frame: the record is
// what is stored and what the settings dialog edits.
void sync_chart_studies(chart::ChartWindowState& w);

// The chart's comparison slots (what the history loads fill) as the panel's comparison
// overlays: one per slot, its bars copied when they changed. Returns the overlay ids handed over.
std::vector<std::uint32_t> sync_comparison_overlays(chart::ChartWindowState& w);
// After the draw: a slot whose overlay the panel removed (the legend's remove button) goes too.
void drop_removed_comparisons(chart::ChartWindowState& w, std::span<const std::uint32_t> handed_over);

// The [first, end) bar ranges of the TPO sessions the chart drew last, while its TPO study is
// on: what "[" and "]" step through.
std::vector<std::pair<std::uint64_t, std::uint64_t>> tpo_session_ranges(const chart::ChartWindowState& w);

// Heatmap inputs of a chart's context (snapshot reader, revision, span, window) from its
// symbol's depth history; nothing when the symbol has none.
void fill_heatmap_inputs(const MarketState& m, const chart::ChartWindowState& w, chart::ChartPanelContext& ctx);

// Feeds the chart's sweep detector from its symbol's trade tape (nothing without a tape).
void feed_chart_sweeps(const MarketState& m, const chart::ChartWindowState& w, chart::SweepFeed& feed);

}  // namespace korvane::app
