#pragma once
// What a chart's panel context takes from the market state besides its series: the depth
// history of its symbol, the sweep detector fed from the symbol's trade tape, the study
// settings and comparison overlays of the chart's own record.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/upkeep.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::live_market {

struct MarketState;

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

// The depth-history inputs of a chart's context (the history reader, the snapshot copier and
// the revision) from its symbol's heatmap buffer; nothing when the symbol has no snapshot yet.
void fill_heatmap_inputs(const MarketState& m, const chart::ChartWindowState& w, chart::ChartPanelContext& ctx);

// Feeds the chart's sweep detector from its symbol's trade tape (nothing without a tape).
void feed_chart_sweeps(const MarketState& m, const chart::ChartWindowState& w, chart::SweepFeed& feed);

}  // namespace korvane::live_market
