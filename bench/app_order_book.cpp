// One frame of an order book panel over a 5,000-level-per-side book, grouped and ungrouped,
// and the grouping alone.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <map>
#include <string>
#include <vector>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;

// Hands the same book to whichever symbol the panel asks for; the other feeds are null.
class OneBookMarket final : public panels::MarketView {
 public:
  feed::SharedOrderBook book = feed::make_locked<market::OrderBook>();
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view) const override { return nullptr; }
  feed::SharedOrderBook order_book(std::string_view) const override { return book; }
  feed::SharedTradeTape tape(std::string_view) const override { return nullptr; }
};

// Bids fall from 65000.0 to 64500.1 and asks rise from 65000.1 to 65500.0, best price first on
// both sides and uncrossed. Sizes repeat every 17 levels on the bids and every 13 on the asks, so
// the two sides differ.
market::OrderBook deep_book() {
  std::vector<market::BookLevel> bids, asks;
  for (int i = 0; i < 5000; ++i) {
    bids.push_back({65000.0 - 0.1 * i, 0.5 + (i % 17)});
    asks.push_back({65000.1 + 0.1 * i, 0.5 + (i % 13)});
  }
  market::OrderBook b;
  market::order_book_replace(b, bids, asks, 1);
  return b;
}

void BM_OrderBookGrouping(benchmark::State& state) {
  const market::OrderBook b = deep_book();
  // The levels are 0.1 apart, so a step of 5.0 merges about 50 of them into one. The book is built
  // once outside the loop and is const, so only the grouping is timed.
  for (auto _ : state) benchmark::DoNotOptimize(market::order_book_grouped_levels(b, 5.0, 16));
}
BENCHMARK(BM_OrderBookGrouping);

void BM_OrderBookPanelFrame(benchmark::State& state) {
  testing::HeadlessGui gui(ImVec2(1280, 800));
  kit::ManualClock clock;
  OneBookMarket market;
  market.book->set(deep_book());
  linking::LinkState links;
  panels::Services services;
  services.clock = &clock;
  services.market = &market;
  services.links = &links;
  panels::WindowStates states;
  panels::RequestSink sink;
  const ui::ThemeColors theme = ui::default_theme();
  const docking::PanelId id{docking::PanelKind::OrderBook, 0};
  links.panel_manual_symbols[id] = "BTCUSDT";
  // Fetched under the same id that the panel context carries below, and set before the first
  // frame, so that the panel draws with these settings from the start.
  auto& st = states.get<windows::OrderBookPanelState>(id);
  // Benchmark arguments are whole numbers, so the group size is passed in tenths: 50 becomes 5.0,
  // and 0 stays 0, the ungrouped case.
  st.settings.stored.group_size = static_cast<double>(state.range(0)) / 10.0;
  st.settings.stored.levels = 64;
  // The book is not written between frames, so this times drawing from an unchanged book.
  for (auto _ : state)
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(480, 800));
      ImGui::Begin("book");
      panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
      windows::draw_order_book_panel(ctx);
      ImGui::End();
    });
}
BENCHMARK(BM_OrderBookPanelFrame)->Arg(0)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
