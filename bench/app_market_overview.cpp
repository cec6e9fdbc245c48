// Market overview hot paths: the screener's filter and sort over 5,000 symbols with 10
// conditions, the treemap of 500 items, and one watchlist frame of 200 live symbols.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/screener/screener_model.h"
#include "korvane-app/windows/sector_heatmap/treemap.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;
using windows::FilterOp;
using windows::Metric;

// Input for the table benchmarks. The table is handed the entries, results and conditions again on
// each update, so this has to stay alive as long as the table is being updated.
struct Screener5000 {
  std::vector<std::string> tickers;
  std::vector<windows::UniverseEntry> entries;
  windows::ScreenerResults results;
  std::vector<windows::ScreenerCondition> conditions;
};

Screener5000 screener_5000() {
  Screener5000 s;
  // The fixed seed gives the same values on each run, which keeps the number of rows passing the
  // filters, and so the timings, comparable.
  std::mt19937 rng(5000);
  std::uniform_real_distribution<double> u(0, 100);
  s.tickers.reserve(5000);
  // All tickers exist before the first entry is built from them, so the vector no longer grows and
  // moves its strings from then on.
  for (int i = 0; i < 5000; ++i) s.tickers.push_back("SYM" + std::to_string(i));
  for (const std::string& t : s.tickers) {
    s.entries.push_back({t, t, u(rng) * 10, static_cast<std::uint8_t>(s.entries.size() % 11)});
    windows::ScreenerRow& r = s.results[t];
    for (std::size_t m = 0; m < windows::kMetricCount; ++m) r.values[m] = u(rng);
  }
  // Conditions 2, 5 and 8 are ranges from 2 to 98, the other seven ask for more than 1. With
  // values spread evenly over 0 to 100 they pass about 96% and 99% each; over ten different
  // metrics that leaves roughly 4,120 of the 5,000 rows, so the sort still has a long list to work
  // on.
  for (int i = 0; i < 10; ++i)
    s.conditions.push_back(
        {static_cast<Metric>(i % windows::kMetricCount),
         i % 3 == 2 ? FilterOp{FilterOp::Kind::Between, 2, 98} : FilterOp{FilterOp::Kind::GreaterThan, 1, 0}, true});
  return s;
}

// The window's table: range(0) 0 = a frame with no change, 1 = a condition's bound edited,
// 2 = the sort flipped, 3 = the results written (a scan's progress).
void BM_ScreenerTableUpdate5000(benchmark::State& state) {
  Screener5000 s = screener_5000();
  windows::ScreenerTable table;
  std::uint64_t writes = 1;
  bool desc = true;
  // The first build happens before timing, so the no-change case starts from a table that is
  // already up to date.
  table.update(s.entries, s.results, writes, s.conditions, Metric::PercentChange, desc);
  std::int64_t rebuilt = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 1:
        // Condition 0 is a greater-than filter whose bound starts at 1. Switching between 1 and
        // 1.5 makes each iteration a real edit, where setting one fixed value would change
        // something only the first time.
        s.conditions[0].op.a = s.conditions[0].op.a == 1 ? 1.5 : 1;
        break;
      case 2:
        desc = !desc;
        break;
      case 3:
        // Only the counter moves, the values stay as they were. This isolates what a new write
        // count alone costs; BM_ScreenerTableWrite5000 covers writes that change values.
        ++writes;
        break;
      default:
        break;
    }
    rebuilt += table.update(s.entries, s.results, writes, s.conditions, Metric::PercentChange, desc);
    benchmark::DoNotOptimize(table.rows().data());
  }
  // The average of what update returned per iteration, which shows beside the time how much of the
  // work was rebuilding.
  state.counters["rebuilt"] = static_cast<double>(rebuilt) / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(table.rows().size());
}
BENCHMARK(BM_ScreenerTableUpdate5000)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// A write that changes values: range(0) rows get a new % Change (the sort metric, and a
// filtered one) each write, 1 as a scan's per-symbol progress, 5000 as its quote merge.
void BM_ScreenerTableWrite5000(benchmark::State& state) {
  Screener5000 s = screener_5000();
  std::vector<windows::ScreenerRow*> rows;
  // These pointers lead into the results, which get no insertions or removals afterwards; only
  // values inside the rows change.
  for (auto& [ticker, row] : s.results) rows.push_back(&row);
  const std::size_t changed = static_cast<std::size_t>(state.range(0));
  windows::ScreenerTable table;
  std::uint64_t writes = 1;
  table.update(s.entries, s.results, writes, s.conditions, Metric::PercentChange, true);
  std::size_t at = 0;
  for (auto _ : state) {
    // 7919 shares no factor with 5000, so the rows picked within one write are all different: from
    // 0 they are 0, 2919, 838 and so on, and 5000 steps reach each row once. A row picked twice
    // would be mirrored back to its old value.
    for (std::size_t k = 0; k < changed; ++k) {
      // Each metric was given a value in screener_5000, so there is one to dereference. Mirroring
      // around 50 keeps it within 0 to 100 however many writes follow.
      auto& v = (*rows[(at + k * 7919) % rows.size()])[Metric::PercentChange];
      *v = 100 - *v;
    }
    at += 7;
    benchmark::DoNotOptimize(table.update(s.entries, s.results, ++writes, s.conditions, Metric::PercentChange, true));
    benchmark::DoNotOptimize(table.rows().data());
  }
  state.counters["rows"] = static_cast<double>(table.rows().size());
}
BENCHMARK(BM_ScreenerTableWrite5000)->Arg(1)->Arg(120)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same seed and order of draws as screener_5000, so the data is identical. Here no table is
// kept between iterations: rows are collected and sorted from scratch, which gives the full cost
// to compare the table's updates with.
void BM_ScreenerFilterAndSort5000(benchmark::State& state) {
  std::mt19937 rng(5000);
  std::uniform_real_distribution<double> u(0, 100);
  std::vector<std::string> tickers;
  for (int i = 0; i < 5000; ++i) tickers.push_back("SYM" + std::to_string(i));
  std::vector<windows::UniverseEntry> entries;
  windows::ScreenerResults results;
  for (const std::string& t : tickers) {
    entries.push_back({t, t, u(rng) * 10, static_cast<std::uint8_t>(entries.size() % 11)});
    windows::ScreenerRow& r = results[t];
    for (std::size_t m = 0; m < windows::kMetricCount; ++m) r.values[m] = u(rng);
  }
  std::vector<windows::ScreenerCondition> conditions;
  for (int i = 0; i < 10; ++i)
    conditions.push_back(
        {static_cast<Metric>(i % windows::kMetricCount),
         i % 3 == 2 ? FilterOp{FilterOp::Kind::Between, 2, 98} : FilterOp{FilterOp::Kind::GreaterThan, 1, 0}, true});
  for (auto _ : state) {
    // A new list each time, since the sort works in place and a reused list would already be in
    // order.
    auto rows = windows::collect_screener_rows(entries, results, conditions);
    windows::screener_row_order(rows, Metric::PercentChange, true);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ScreenerFilterAndSort5000)->Unit(benchmark::kMillisecond);

void BM_Treemap500(benchmark::State& state) {
  std::mt19937 rng(500);
  std::uniform_real_distribution<double> u(1, 3000);
  // Weights lie between 1 and 3000, so no item is empty. They are left unsorted, and the layout
  // gets the same ones each iteration.
  std::vector<double> weights(500);
  for (double& w : weights) w = u(rng);
  for (auto _ : state) {
    auto r = windows::treemap_layout(weights, {0, 0, 1600, 900});
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_Treemap500)->Unit(benchmark::kMicrosecond);

// Only quotes are served. The transparent comparator lets quote look up a string_view without
// building a string, and an unknown symbol yields null.
class BenchTickers final : public panels::MarketView {
 public:
  std::map<std::string, feed::SharedQuote, std::less<>> tickers;
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view s) const override {
    auto it = tickers.find(s);
    return it == tickers.end() ? nullptr : it->second;
  }
  feed::SharedOrderBook order_book(std::string_view) const override { return nullptr; }
  feed::SharedTradeTape tape(std::string_view) const override { return nullptr; }
  std::vector<std::string> ticker_symbols() const override {
    // Symbols come out in the map's text order, not by number: SYM0USDT is followed by SYM100USDT,
    // because the digit 0 sorts before the U of SYM10USDT.
    std::vector<std::string> out;
    for (const auto& [s, q] : tickers) out.push_back(s);
    return out;
  }
};

void BM_WatchlistFrame200(benchmark::State& state) {
  korvane::testing::HeadlessGui gui(ImVec2(1920, 1080));
  BenchTickers market;
  for (int i = 0; i < 200; ++i) {
    auto slot = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
    const std::string s = "SYM" + std::to_string(i) + "USDT";
    // The third value cycles through -3 to 3, so the rows show falls, rises and no change. The
    // quotes are not written again, so the frames draw steady data.
    slot->set(feed::Ticker24h{s, 100.0 + i, (i % 7) - 3.0, 110, 90, 1e6 * i});
    market.tickers[s] = slot;
  }
  const ui::ThemeColors theme = ui::default_theme();
  panels::Services services;
  services.market = &market;
  panels::WindowStates states;
  panels::RequestSink sink;
  const docking::PanelId id{docking::PanelKind::Watchlist, 0};
  // The context is made anew for each frame, while the window states and the sink sit outside so
  // that they last across frames.
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(420, 1000));
    ImGui::Begin("watchlist_bench", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
    windows::draw_watchlist_panel(ctx);
    ImGui::End();
  };
  for (auto _ : state) gui.run_frame(draw);
}
BENCHMARK(BM_WatchlistFrame200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
