#pragma once
// Helpers of the data steps over a chart's market-data state (`chart::ChartWindowState::data`).
#include <cstdint>
#include <map>
#include <string>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-core/feed/feed.h"

namespace korvane::live_market {

using ChartId = std::uint32_t;
// Every chart window's state by chart id: what the market upkeep reads and moves.
using ChartWindows = std::map<ChartId, chart::ChartWindowState>;

using chart::CachedSeries;
using chart::ComparisonSlot;
using chart::FootprintProgress;
using chart::Instant;
using chart::SharedFootprint;

// Drops the history notice and, while it still shows it, the chart's error banner.
void clear_history_notice(chart::ChartWindowState& chart);

// The series the chart shows: its own, else the symbol's shared one-minute series.
feed::SharedCandleSeries chart_display_series(const chart::ChartWindowState& chart,
                                              feed::SharedCandleSeries symbol_series);

}  // namespace korvane::live_market
