// One frame of a DOM over a 1,000-level-per-side book that changes every frame, next to a tape
// that receives 5,000 trades a second (about 83 per frame at 60 frames a second).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/dom/dom_panel.h"
#include "korvane-app/windows/tape/tape_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;

// Answers for whatever symbol it is asked with the same book and tape, which the benchmark keeps
// writing through the public members. Candles and quotes are null, so the two panels have nothing
// but the book and the trades to draw from.
class DomTapeMarket final : public panels::MarketView {
 public:
  feed::SharedOrderBook book = feed::make_locked<market::OrderBook>();
  feed::SharedTradeTape trades = feed::make_locked<feed::TradeTape>(feed::trade_tape_new());
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view) const override { return nullptr; }
  feed::SharedOrderBook order_book(std::string_view) const override { return book; }
  feed::SharedTradeTape tape(std::string_view) const override { return trades; }
};

void BM_DomAndTapeFrame(benchmark::State& state) {
  testing::HeadlessGui gui(ImVec2(1280, 900));
  kit::ManualClock clock;
  DomTapeMarket market;
  {
    std::vector<market::BookLevel> bids, asks;
    // Both sides are built best price first: bids fall from 65000.0 to 64900.1 and asks rise from
    // 65000.1 to 65100.0, so the sides meet one 0.1 step apart and do not cross.
    for (int i = 0; i < 1000; ++i) {
      bids.push_back({65000.0 - 0.1 * i, 0.5 + (i % 17)});
      asks.push_back({65000.1 + 0.1 * i, 0.5 + (i % 13)});
    }
    market.book->write([&](market::OrderBook& b) { market::order_book_replace(b, bids, asks, 1); });
  }
  windows::PaperTrading paper;
  linking::LinkState links;
  panels::Services services;
  services.clock = &clock;
  services.links = &links;
  services.market = &market;
  services.trading = &paper;
  panels::WindowStates states;
  panels::RequestSink sink;
  const ui::ThemeColors theme = ui::default_theme();
  const docking::PanelId dom{docking::PanelKind::Dom, 0}, tape{docking::PanelKind::Tape, 0};
  links.panel_manual_symbols[dom] = links.panel_manual_symbols[tape] = "BTCUSDT";
  // Runs on across frames and also serves as the trade's time, so both rise by one per trade and
  // do not repeat: the first frame pushes 1 to 83, the second starts at 84.
  std::uint64_t id = 1;
  int frame = 0;
  // The book and tape writes are inside the timed part, so a result is the cost of taking in one
  // frame's data plus drawing both panels.
  for (auto _ : state) {
    ++frame;
    // Odd i updates an ask, even i a bid. The price expressions are those of the initial fill, so
    // each update hits an existing level exactly and the book keeps its 1,000 levels a side. The
    // size stays within 1 to 9 and moves with the frame number: level 0 has 2 in frame 1 and 3 in
    // frame 2.
    market.book->write([&](market::OrderBook& b) {
      for (int i = 0; i < 20; ++i)
        market::order_book_apply_level(b, i % 2, i % 2 ? 65000.1 + 0.1 * i : 65000.0 - 0.1 * i, 1.0 + (frame + i) % 9);
    });
    market.trades->write([&](feed::TradeTape& t) {
      for (int i = 0; i < 83; ++i, ++id)
        feed::trade_tape_push(t, {static_cast<std::int64_t>(id), id, 65000.0f, 0.01f * static_cast<float>(id % 700),
                                  std::nullopt, id % 2 == 0});
    });
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 900));
      ImGui::Begin("dom");
      panels::PanelContext dctx{dom, theme, ui::Language::English, services, states, sink};
      windows::draw_dom_panel(dctx);
      ImGui::End();
      ImGui::SetNextWindowPos(ImVec2(600, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 900));
      ImGui::Begin("tape");
      panels::PanelContext tctx{tape, theme, ui::Language::English, services, states, sink};
      windows::draw_tape_panel(tctx);
      ImGui::End();
    });
    (void)sink.untaken();
  }
}
BENCHMARK(BM_DomAndTapeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
