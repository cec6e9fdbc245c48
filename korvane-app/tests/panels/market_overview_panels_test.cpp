// Every market overview window drawn through its registry row with data, at 1920x1080 and at
// 1280x800, the way the dock draws it: each has a body, draws without error, and the loads it
// asks for on first sight are raised.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/economic_calendar/calendar_panel.h"
#include "korvane-app/windows/market_overview_data.h"
#include "korvane-app/windows/sector_heatmap/sector_heatmap_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// Hands out only what the fixture stored in it: quotes for the map's symbols, candles and trades
// for ETHUSDT alone, and a null order book for any symbol, so the windows are also drawn with
// depth absent.
class OverviewMarket final : public panels::MarketView {
 public:
  std::map<std::string, feed::SharedQuote, std::less<>> quotes;
  feed::SharedTradeTape eth_tape;
  feed::SharedCandleSeries eth_series;
  feed::SharedCandleSeries candles(std::string_view s) const override { return s == "ETHUSDT" ? eth_series : nullptr; }
  feed::SharedQuote quote(std::string_view s) const override {
    auto it = quotes.find(s);
    return it == quotes.end() ? nullptr : it->second;
  }
  feed::SharedOrderBook order_book(std::string_view) const override { return nullptr; }
  feed::SharedTradeTape tape(std::string_view s) const override { return s == "ETHUSDT" ? eth_tape : nullptr; }
  // Symbols come in the map's text order, not by number: SYM10USDT precedes SYM1USDT, since '0'
  // sorts before 'U'.
  std::vector<std::string> ticker_symbols() const override {
    std::vector<std::string> out;
    for (const auto& [s, q] : quotes) out.push_back(s);
    return out;
  }
};

// The parameter is the display size. gtest builds a new fixture for each size, so window state and
// raised requests do not carry over from one to the other.
class OverviewPanels : public ::testing::TestWithParam<ImVec2> {
 protected:
  void SetUp() override {
    for (int i = 0; i < 40; ++i) {
      auto slot = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
      const std::string s = "SYM" + std::to_string(i) + "USDT";
      // The third value runs from -20 to 19, so negative, zero (at i = 20) and positive values all
      // reach the windows; the first symbol's last value is 0.
      slot->set(feed::Ticker24h{s, 10.0 + i, i - 20.0, 12, 9, 1e5 * i});
      market.quotes[s] = slot;
    }
    feed::TradeTape tape = feed::trade_tape_new();
    for (int i = 0; i < 200; ++i) {
      feed::TapeTrade t;
      t.time_ms = 1'700'000'000'000 + i * 700;
      // Sizes cycle from 0 to 0.8, so each ninth trade, starting with the first, has size zero; i
      // % 3 makes trades 0, 3, 6 and so on sells, 67 of the 200.
      t.size = 0.1f * static_cast<float>(i % 9);
      t.is_buy = i % 3 != 0;
      feed::trade_tape_push(tape, t);
    }
    market.eth_tape = feed::make_locked<feed::TradeTape>(std::move(tape));
    market::CandleSeries s = market::candle_series_with_capacity(500);
    for (int i = 0; i < 500; ++i) {
      const float c = 3000.0f + static_cast<float>(i % 50);
      // One bar a minute: closes climb from 3000 to 3049, then drop back each 50 bars. High and
      // low lie 5 either side of the close, which leaves the open, 2 below it, inside the range.
      market::candle_series_push(s, {i * 60000, c - 2, c + 5, c - 5, c, 10.0f + static_cast<float>(i % 7)});
    }
    market.eth_series = feed::make_locked<market::CandleSeries>(std::move(s));
    // Panels follow ETHUSDT, the one symbol with candles and trades here, although the active
    // chart below names AAPL, for which this market has nothing.
    paper.followed_symbol = [](const docking::PanelId&) { return std::string("ETHUSDT"); };
    alerts::economic_calendar::CalendarEvent e;
    e.name = "Nonfarm Payrolls";
    e.country = "USD";
    e.importance = 3;
    e.scheduled_at = clock.now_unix_ms() + 3'600'000;
    data.calendar.events = {e};
    data.calendar.loaded = true;
    trading::OrderEvent o;
    o.symbol = "ETHUSDT";
    o.exec_type = trading::ExecType::Fill;
    o.quantity = 1;
    o.fill_price = 3000;
    o.created_at = clock.now_unix_ms();
    activity_push_front(data.activity, o);
    // services keeps bare pointers to members of this fixture, which must outlive each draw;
    // declared before it, they are also destroyed after it.
    services.clock = &clock;
    services.market = &market;
    services.trading = &paper;
    services.overview = &data;
    services.active_chart_symbol = [] { return std::optional<std::string>("AAPL"); };
  }

  kit::ManualClock clock;
  OverviewMarket market;
  PaperTrading paper;
  MarketOverviewData data;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  ui::ThemeColors theme = ui::default_theme();
};

TEST_P(OverviewPanels, EveryWindowDrawsThroughItsRegistryRow) {
  const ImVec2 size = GetParam();
  korvane::testing::HeadlessGui gui{size};
  using K = docking::PanelKind;
  const K kinds[] = {K::Watchlist,     K::MarketMovers, K::OrderFlowDelta, K::VolumeProfile,   K::Activity,
                     K::SectorHeatmap, K::Screener,     K::News,           K::EconomicCalendar};
  for (K kind : kinds) {
    const panels::PanelRow& row = panels::panel_row(kind);
    ASSERT_NE(row.body, nullptr) << row.key;
    // Later frames find the state the first one left in states; a window that asked for its load
    // on every frame would leave three requests rather than the one expected below.
    for (int frame = 0; frame < 3; ++frame)
      gui.run_frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::Begin(std::string(row.key).c_str(), nullptr, ImGuiWindowFlags_NoTitleBar);
        panels::PanelContext ctx{{kind, 0}, theme, ui::Language::English, services, states, sink};
        row.body(ctx);
        ImGui::End();
      });
  }
  EXPECT_EQ(sink.take<LoadSectorQuotes>().size(), 1u) << "the heatmap loads on first sight";
  EXPECT_TRUE(sink.take<RefreshEconomicCalendar>().empty()) << "a loaded calendar asks for nothing";
  EXPECT_TRUE(sink.take<panels::SubscribeSymbol>().empty()) << "ETHUSDT is live";
}

INSTANTIATE_TEST_SUITE_P(Sizes, OverviewPanels, ::testing::Values(ImVec2(1920, 1080), ImVec2(1280, 800)));

}  // namespace
}  // namespace korvane::windows
