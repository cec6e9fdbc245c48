// The frame update's live market data: the trade drain with live aggregation for 8 symbols at
// 4096 trades each, and one depth-sampler tick for 8 symbols at 2,048 levels per side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "korvane-app/app/app.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/market/startup_market.h"
#include "korvane-app/market/trade_drain.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/market/candle_aggregator.h"
#include "korvane-core/market/order_book.h"
#include "korvane-core/net/runtime.h"

namespace {

using namespace korvane;
// Shared by both benchmarks; the item count of the trade drain is derived from it as well.
constexpr int kSymbols = 8;

// With the network tasks off, the benchmark itself supplies the trades. The manual clock moves
// only when told to, so the App's time does not depend on how long a run takes.
std::unique_ptr<app::App> offline_app() {
  app::AppDeps deps;
  deps.runtime = std::make_unique<net::Runtime>(1, 1);
  deps.feeds = std::make_shared<feed::FeedRegistry>(feed::feed_registry_new("binance"));
  deps.clock = std::make_shared<kit::ManualClock>();
  deps.start_network_tasks = false;
  return std::make_unique<app::App>(std::move(deps));
}

void BM_TradeDrain8Symbols4096(benchmark::State& state) {
  auto a = offline_app();
  auto& m = *a->market;
  // Each symbol gets a one-minute and a one-hour chart, while its aggregator is created for one
  // minute only. The drain therefore meets both a timeframe the aggregator has and one it lacks.
  const market::Timeframe m1{market::TimeframeKind::M1}, h1{market::TimeframeKind::H1};
  std::int64_t t = 1'700'000'000'000;
  for (int i = 0; i < kSymbols; ++i) {
    const std::string s = "SYM" + std::to_string(i);
    m.symbols[s].series = feed::make_locked<market::CandleSeries>();
    m.symbols[s].trade_ring = market::trade_ring_new();
    m.symbols[s].aggregator = market::aggregator_new({m1});
    for (auto tf : {m1, h1}) {
      // The size is read before the new entry is inserted, so the ids run from 1 to 16 for the 8
      // symbols with two charts each.
      auto& c = a->charts.windows[static_cast<live_market::ChartId>(a->charts.windows.size() + 1)];
      c.view.symbol = s;
      c.view.timeframe = tf;
      market::CandleSeries h;
      // Rounds down to the start of the hour, so the seed bar opens on an hour boundary:
      // 1,700,000,000,000 is 800 seconds past one and gives 1,699,999,200,000.
      market::candle_series_push(h, {t - t % 3'600'000, 100, 100, 100, 100, 0});
      if (tf == h1) c.data.series = feed::make_locked<market::CandleSeries>(std::move(h));
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& [s, entry] : m.symbols)
      for (int k = 0; k < 4096; ++k)
        market::trade_ring_push(*entry.trade_ring, {t + k * 5, 100.0f + static_cast<float>(k % 17) * 0.01f, 0.5f,
                                                    static_cast<std::uint8_t>(k & 1)});
    // Moves past the batch just pushed. Its last trade is at t + 20,475 and the next batch starts
    // at t + 20,480, so trade times keep their 5 ms spacing across iterations and a minute is
    // filled by about three batches.
    t += 4096 * 5;
    state.ResumeTiming();
    live_market::drain_live_trades(*a->market, a->charts.windows, *a->clock);
    live_market::normalize_live_series(*a->market, a->charts.windows);
  }
  // Counts trades: 8 symbols at 4096 each make 32,768 per iteration. Pushing them is not timed,
  // only the drain and the normalizing after it.
  state.SetItemsProcessed(state.iterations() * kSymbols * 4096);
}
BENCHMARK(BM_TradeDrain8Symbols4096)->Unit(benchmark::kMicrosecond);

void BM_DepthSamplerTick8Symbols2048Levels(benchmark::State& state) {
  std::vector<std::pair<feed::SharedOrderBook, live_market::SharedHeatmapBuffer>> books;
  for (int i = 0; i < kSymbols; ++i) {
    auto book = feed::make_locked<market::OrderBook>();
    book->write([](market::OrderBook& b) {
      // Bids fall from 50000.0 to 48976.5 and asks rise from 50000.5 to 51024.0, so the book is
      // uncrossed with one 0.5 step between the sides. The heatmap buffer is created with that
      // same 0.5.
      for (int k = 0; k < 2048; ++k) {
        market::order_book_apply_level(b, 0, 50000.0 - k * 0.5, 1.0 + k % 5);
        market::order_book_apply_level(b, 1, 50000.5 + k * 0.5, 1.0 + k % 3);
      }
    });
    books.emplace_back(book, feed::make_locked<market::HeatmapBuffer>(market::heatmap_buffer_new(0.5f)));
  }
  std::int64_t now = 1'700'000'000'000;
  std::uint64_t tick = 0;
  // Nothing writes to the books here, so each tick samples the same levels. The buffers live
  // outside the loop and carry their contents from one iteration to the next, with sample times
  // 250 ms apart.
  for (auto _ : state) {
    for (auto& [book, buffer] : books) live_market::depth_sample_once(book, buffer, now, tick, std::nullopt);
    now += 250;
    ++tick;
  }
}
BENCHMARK(BM_DepthSamplerTick8Symbols2048Levels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
