#pragma once
// Footprint history of footprint charts: the initial download (a seed page and the chunked
// range), older pages on request, and the merge of the bars the tasks send back.
#include <cstdint>
#include <optional>

#include <utility>

#include "korvane-app/market/chart_window.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::app {

struct App;
struct FootprintHistoryMessage;

// Footprint level step for a last price.
float tick_size_for_price(float price);
// Chunk length and lookback (ms) of a timeframe's downloads.
std::int64_t footprint_chunk_ms(market::Timeframe tf);
std::int64_t footprint_lookback_ms(market::Timeframe tf);

// [start, end) of a chart's first download: its visible bars with 12 bars of margin each side,
// extended by 24 bars, at least one chunk and at most the lookback.
std::pair<std::int64_t, std::int64_t> footprint_initial_range(const chart::ChartWindowState& chart,
                                                              const feed::SharedCandleSeries& bars,
                                                              std::int64_t now_ms);

// The frame's footprint work: initial downloads, older pages, then the intake of messages.
// `now_ms` is the wall clock.
void schedule_footprint_history(App& app, std::int64_t now_ms);
void apply_footprint_message(App& app, FootprintHistoryMessage msg);

}  // namespace korvane::app
