#pragma once
// The first symbol's market state, ready before any chart asks for data, and the tasks that
// keep it filled.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/market/market_state.h"
#include "korvane-core/market/heatmap_log.h"

namespace korvane::live_market {

inline constexpr const char* kFirstSymbol = "BTC";
inline constexpr std::size_t kFirstSymbolTapeCapacity = 10000;

// The shared handles of one symbol, as the start-up tasks receive them.
struct FirstSymbolState {
  feed::LiveTargets live;  // the series starts empty: no bar is shown before the history's
  SharedSeriesLoad history_load;
  SharedHeatmapBuffer heatmap;
  market::Aggregator aggregator;
};

FirstSymbolState first_symbol_state(const std::string& symbol);

// Loaded bars in place of a symbol's live series. Its counters go on from the held ones, so no
// cache keyed on them (nor the frame's repair) takes the new bars for the old.
void replace_live_series(const feed::SharedCandleSeries& live, market::CandleSeries bars);

// Marks a shared series' history load as started (the charts of the symbol say "Loading").
void begin_history_load(const SharedSeriesLoad& status);
// The end of that load: the bars in place of the series, or the failure noted for the charts.
void finish_history_load(const feed::SharedCandleSeries& series, const SharedSeriesLoad& status,
                         std::string_view symbol, std::expected<market::CandleSeries, std::string> history);

// Puts a symbol's handles into the per-symbol maps.
void insert_symbol_state(MarketState& market, const std::string& symbol, FirstSymbolState state);

// History load, ticker poll, exchange stream and depth sampler of the first symbol, detached.
// `persist` receives every fourth heatmap sample while it holds a sender. With the relay on, the relay
// streams the symbol (as it does every symbol): a second stream from the exchange would count
// every trade twice and mix the exchange's trade ids with the relay's in the tape. Called once
// the relay's REST settings are in place, so the history is asked where the market is reached.
void spawn_startup_tasks(net::Runtime& runtime, const std::string& symbol, const FirstSymbolState& state,
                         std::shared_ptr<SamplerSink> persist, bool exchange_stream = true);

// One pass of the depth sampler: a column from the book when it has levels, handed to
// `persist` when `cycle` is a multiple of 4. Returns whether a column was added.
bool depth_sample_once(const feed::SharedOrderBook& book, const SharedHeatmapBuffer& heatmap, std::int64_t now_ms,
                       std::uint64_t cycle, const std::optional<market::HeatmapLogSender>& persist);

}  // namespace korvane::live_market
