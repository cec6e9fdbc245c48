// CPU time of one full frame update, headless (no window, no GPU bake), with an offline App:
// the default workspace, four charts, and four charts with every other kind of window open over
// live data (each frame brings trades, book changes and a moving last bar, as the feeds do).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "bench/paper_account_fill.h"
#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_update.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/windows/screener/screener_panel.h"
#include "korvane-app/windows/screener/screener_universe.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;

struct BenchApp {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "korvane_bench_app_frame";
  std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
  std::unique_ptr<app::App> app;

  BenchApp() {
    std::filesystem::create_directories(root / "korvane");
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    app::AppDeps deps;
    deps.runtime = std::make_unique<net::Runtime>(1, 1);
    deps.feeds = std::make_shared<feed::FeedRegistry>(feed::feed_registry_new("binance"));
    deps.clock = clock;
    deps.data_folder = root / "korvane";
    deps.start_network_tasks = false;
    // Past the sign-in gate without a backend, so the frames are full frames.
    deps.load_session = [] { return std::optional<auth::AuthSession>(auth::offline_session()); };
    deps.backend_client = [] { return std::optional<auth::AuthClient>(); };
    app = std::make_unique<app::App>(std::move(deps));
  }
  ~BenchApp() {
    app.reset();
    std::filesystem::remove_all(root);
  }
};

// What the feeds keep for one live symbol: 1,000 one-minute bars, a 500-level book a side,
// a full tape and a 24-hour quote.
void fill_live_symbol(live_market::SymbolEntry& e) {
  e.series = feed::make_locked<market::CandleSeries>();
  e.series->write([](market::CandleSeries& s) {
    for (int i = 0; i < 1000; ++i) {
      const float o = 100.0f + static_cast<float>(i % 13), c = i % 2 ? o + 2 : o - 2;
      market::candle_series_push(s, {1'700'000'000'000LL + i * 60'000LL, o, o + 3, o - 3, c, 4});
    }
  });
  std::vector<market::BookLevel> bids, asks;
  for (int i = 0; i < 500; ++i) {
    bids.push_back({100.0 - 0.01 * i, 0.5 + (i % 17)});
    asks.push_back({100.01 + 0.01 * i, 0.5 + (i % 13)});
  }
  e.order_book = feed::make_locked<market::OrderBook>();
  e.order_book->write([&](market::OrderBook& b) { market::order_book_replace(b, bids, asks, 1); });
  e.trade_tape = feed::make_locked<feed::TradeTape>(feed::trade_tape_new());
  e.trade_tape->write([](feed::TradeTape& t) {
    for (std::uint64_t id = 1; id <= feed::trade_tape_capacity; ++id)
      feed::trade_tape_push(t, {1'700'000'000'000LL + static_cast<std::int64_t>(id), id, 100.0f,
                                0.01f * static_cast<float>(id % 700), std::nullopt, id % 2 == 0});
  });
  e.ticker = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
  feed::Ticker24h q;
  q.symbol = "BTC";
  q.last_price = 100.0;
  q.price_change_percent = 1.5;
  q.volume = 1e9;
  e.ticker->set(q);
}

// One frame's worth of a busy market (about 5,000 trades a second at 60 frames a second).
void live_tick(live_market::SymbolEntry& e, std::uint64_t frame) {
  const float p = 100.0f + static_cast<float>(frame % 7) * 0.01f;
  e.trade_tape->write([&](feed::TradeTape& t) {
    for (std::uint64_t i = 0; i < 83; ++i) {
      const std::uint64_t id = feed::trade_tape_capacity + frame * 83 + i;
      feed::trade_tape_push(t, {1'700'000'000'000LL + static_cast<std::int64_t>(id), id, p,
                                0.01f * static_cast<float>(id % 700), std::nullopt, id % 2 == 0});
    }
  });
  e.order_book->write([&](market::OrderBook& b) {
    for (int i = 0; i < 20; ++i)
      market::order_book_apply_level(b, i % 2, i % 2 ? 100.01 + 0.01 * i : 100.0 - 0.01 * i,
                                     1.0 + static_cast<double>((frame + static_cast<std::uint64_t>(i)) % 9));
  });
  e.series->write([&](market::CandleSeries& s) {
    market::candle_series_merge_last(s, {1'700'000'000'000LL + 999 * 60'000LL, 101, 104, 98, p, 5});
  });
}

// Four charts, then one floating window of every other kind (24) over live data.
void BM_EveryWindowFrame(benchmark::State& state) {
  BenchApp b;
  app::App& a = *b.app;
  app::AppChartStates charts(a.charts.windows);
  workspaces::apply_preset_layout(a.workspaces.model, charts, workspaces::LayoutPreset::ChartFocused);
  for (std::uint32_t k = 1; k < docking::kPanelKindCount; ++k) {
    const auto kind = static_cast<docking::PanelKind>(k);
    workspaces::FloatingPanel fp;
    fp.panel = docking::panel(kind, panels::panel_multiple(kind) ? a.workspaces.model.next_panel_instance++ : 0);
    fp.width = 320;
    fp.height = 270;
    fp.position = docking::Pos2{static_cast<float>((k - 1) % 6) * 320.0f, static_cast<float>((k - 1) / 6) * 270.0f};
    a.workspaces.model.floating_panels.push_back(fp);
  }
  a.paper.account = trading::new_sim_account(1e12);
  a.paper.account.clock = b.clock.get();
  bench::fill_paper_account(a.paper.account, b.clock.get());
  korvane::testing::HeadlessGui gui(ImVec2(1920, 1080));
  const auto frame_once = [&] {
    b.clock->advance(std::chrono::milliseconds(8));
    app::FrameContext frame(gui.ctx(), b.clock->now_mono());
    gui.run_frame([&] { app::app_update(a, frame); });
  };
  // The first frames create the windows' states and name their symbols; then every symbol a
  // window shows gets its live data, and the screener its scan's results.
  for (int i = 0; i < 3; ++i) frame_once();
  std::vector<std::string> live{"BTC", "BTCUSDT"};
  for (const auto& [id, w] : a.charts.windows) live.push_back(w.view.symbol);
  for (const auto& [panel, symbol] : a.workspaces.links.panel_manual_symbols) live.push_back(symbol);
  for (const std::string& s : live) {
    live_market::SymbolEntry& e = a.market->symbols[s];
    if (!e.series) fill_live_symbol(e);
  }
  auto& screener = a.ui.window_states.get<windows::ScreenerState>(docking::panel(docking::PanelKind::Screener));
  screener.shared.results->write([](windows::ScreenerResults& r) {
    std::uint64_t n = 0;
    for (const windows::UniverseEntry& e : windows::universe_entries(windows::ScreenerUniverse::SP500Sample)) {
      windows::ScreenerRow& row = r[std::string(e.ticker)];
      for (std::size_t m = 0; m < windows::kMetricCount; ++m) row.values[m] = static_cast<double>((n * 37 + m) % 101);
      ++n;
    }
  });
  for (int i = 0; i < 3; ++i) frame_once();
  std::uint64_t tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++tick;
    for (auto& [symbol, e] : a.market->symbols)
      if (e.series && e.order_book && e.trade_tape) live_tick(e, tick);
    state.ResumeTiming();
    frame_once();
  }
  state.counters["floating"] = static_cast<double>(a.workspaces.model.floating_panels.size());
  state.counters["charts"] = static_cast<double>(a.charts.windows.size());
}
BENCHMARK(BM_EveryWindowFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// state.range(0): 0 = the default workspace, 1 = four chart panels of 1,000 bars each.
void BM_FullFrameUpdate(benchmark::State& state) {
  BenchApp b;
  app::App& a = *b.app;
  if (state.range(0) == 1) {
    app::AppChartStates charts(a.charts.windows);
    workspaces::apply_preset_layout(a.workspaces.model, charts, workspaces::LayoutPreset::ChartFocused);
    auto series = feed::make_locked<market::CandleSeries>();
    series->write([](market::CandleSeries& s) {
      for (int i = 0; i < 1000; ++i) {
        const float o = 100.0f + static_cast<float>(i % 13), c = i % 2 ? o + 2 : o - 2;
        market::candle_series_push(s, {1'700'000'000'000LL + i * 60'000LL, o, o + 3, o - 3, c, 4});
      }
    });
    for (auto& [id, w] : a.charts.windows) a.market->symbols[w.view.symbol].series = series;
  }
  korvane::testing::HeadlessGui gui(ImVec2(1920, 1080));
  for (auto _ : state) {
    b.clock->advance(std::chrono::milliseconds(8));
    app::FrameContext frame(gui.ctx(), b.clock->now_mono());
    gui.run_frame([&] { app::app_update(a, frame); });
  }
}
BENCHMARK(BM_FullFrameUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
