#pragma once
// Making a symbol live: its shared market state, history load, live stream or relay route,
// depth sampler and heatmap persistence; and taking all of that down again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvane-app/market/market_state.h"
#include "korvane-core/market/heatmap_log.h"

namespace korvane::kit {
class Clock;
}

namespace korvane::live_market {

inline constexpr std::size_t kHeatmapSymbolCap = 8;
inline constexpr std::int64_t kHeatmapReplayWindowMs = 7'200'000;

// A new symbol's first one-minute bars and 24-hour quote, asked of its feed.
struct HistoryLoad {
  std::string symbol;
  std::shared_ptr<feed::Feed> feed;
  feed::SharedCandleSeries series;
  feed::SharedQuote quote;
  SharedSeriesLoad status;  // how the load stands, for the symbol's charts; may be null
};

// What the subscription needs beyond the market itself. Without a runtime no task starts:
// no history load, stream or depth sampler (an offline market stays offline).
struct MarketServices {
  net::Runtime* runtime = nullptr;
  std::shared_ptr<const kit::Clock> clock;  // never null: the heatmap log and samplers stamp with it
  // Starts a history load; empty: none.
  std::function<void(HistoryLoad)> load_history;
};

// The history load of a symbol as a detached task: the bars replace the shared series, then
// the quote is set. Failures are logged and noted in the load's status.
void spawn_history_load(net::Runtime& runtime, HistoryLoad load);

// Services over a runtime (may be null) and a clock, with `spawn_history_load` on that runtime.
MarketServices market_services(net::Runtime* runtime, std::shared_ptr<const kit::Clock> clock);

// Sets the symbol up (idempotent; cheap when it is set up and routed). Problems are logged.
void subscribe_symbol_feed(MarketState& market, const MarketServices& services, const std::string& symbol);

// Opens the symbol's log for this run; its writer thread first replays the last two hours of
// it into `buffer`. None when the writer cannot start (the heatmap then works in memory only).
std::optional<std::unique_ptr<HeatmapPersister>> start_heatmap_persistence(const std::filesystem::path& folder,
                                                                           const std::string& symbol, float tick_size,
                                                                           const SharedHeatmapBuffer& buffer,
                                                                           std::int64_t now_ms);
// The same for a symbol entry whose heatmap buffer is set: a fresh sampler sink in its tasks,
// holding the writer's sender when the log opened (no folder: an empty sink).
void attach_heatmap_persistence(const std::filesystem::path& folder, SymbolEntry& entry, const std::string& symbol,
                                float tick_size, std::int64_t now_ms);

// Starts the symbol's depth sampler (first sample after 1.5 s, then every 250 ms); releasing
// the returned owner stops it.
std::shared_ptr<void> spawn_depth_sampler(net::Runtime& runtime, feed::SharedOrderBook book, SharedHeatmapBuffer buffer,
                                          std::shared_ptr<SamplerSink> sink, std::shared_ptr<const kit::Clock> clock);

// Stops the symbol's stream and sampler and closes its heatmap writer, which first writes
// what it already received. The maps of shared handles are left to the caller.
void stop_symbol_tasks(MarketState& market, const std::string& symbol);

}  // namespace korvane::live_market
