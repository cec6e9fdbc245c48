// Data and view upkeep of a chart before it takes input or paints: per-asset-class
// preferences, the series identity, the go-to-time request, the viewport update with the first
// fit and older-history requests, and the toolbar's pinned timeframes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-core/chart_types/sweep_detector.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::chart {

AssetClass chart_asset_class(std::string_view symbol);
AssetClassChartPrefs default_asset_class_prefs(AssetClass c);

// A chart of the class it already has stores its preferences for the class; a chart of a new
// class (or a new chart) takes the class's preferences, defaults first.
void apply_asset_class_prefs(ChartViewState& st, AssetClassPrefsMap& prefs);

// True when the display series differs from the identity seen last frame (then stored); an
// empty series changes nothing. The caller re-anchors drawings and drops indicator caches.
bool update_series_identity(ChartViewState& st, const market::CandleSeries& s);

// Centres the view on the requested time and stops following; the request is taken.
void apply_goto_time(ChartViewState& st, const market::CandleSeries& s);

// The viewport of the frame: size, total, first fit or follow-latest, the heatmap fit (span of
// the symbol's depth history, 0 when none), and the older-history request.
void update_viewport(ChartViewState& st, const market::CandleSeries& s, float plot_width, float main_height,
                     bool volume_on, std::int64_t heatmap_span_ms = 0);

// A footprint chart scrolled back to its first bars, or to bars older than its oldest downloaded
// trade (`oldest_trade_ms`, none before the first download reports), asks for older trades;
// only while neither loading nor exhausted (the caller asks only while footprint history is present).
bool footprint_wants_older(const ChartViewState& st, const market::CandleSeries& s,
                           std::optional<std::int64_t> oldest_trade_ms, bool loading, bool exhausted);

// Bar slots a heatmap chart fits into its width for a depth history of that span.
std::uint64_t heatmap_fit_bar_count(market::Timeframe tf, std::int64_t span_ms, std::uint64_t bar_count);

// The chart's sweep detector and how far it has read the symbol's trade tape.
struct SweepFeed {
  chart_types::SweepDetector detector;
  std::optional<std::string> symbol;
  std::uint64_t last_trade_id = 0;
};
// The unseen trades among the newest 2000 of the tape (newest first); the caller holds the
// tape's lock only for this copy.
std::vector<feed::TapeTrade> new_tape_trades(const feed::TradeTape& tape, std::uint64_t after_id);
// Feeds them in trade-id order; a new symbol starts a fresh detector.
void feed_sweep_detector(SweepFeed& feed, const chart_types::SweepDetectorConfig& config, std::string_view symbol,
                         std::vector<feed::TapeTrade> trades);

// "[" (forward false) and "]" (forward true) on a TPO chart: centres the view on the previous
// or next session (each a [first, end) bar range) and stops following; false when there is
// none to go to.
bool step_tpo_session(ChartViewState& st, std::span<const std::pair<std::uint64_t, std::uint64_t>> sessions,
                      bool forward);

}  // namespace korvane::chart
