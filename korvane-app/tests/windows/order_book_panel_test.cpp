// The order book panel drawn headless over a market double: ladder clicks become order
// requests, two panels keep their own symbol and settings, a missing book asks for depth, and
// the context menu and the settings card open and close.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

class BookMarket final : public panels::MarketView {
 public:
  std::map<std::string, feed::SharedOrderBook, std::less<>> books;
  bool stale = false;  // the relay's mark
  bool book_stale(std::string_view) const override { return stale; }
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view) const override { return ticker; }
  feed::SharedQuote ticker;
  feed::SharedOrderBook order_book(std::string_view s) const override {
    auto it = books.find(s);
    return it == books.end() ? nullptr : it->second;
  }
  feed::SharedTradeTape tape(std::string_view) const override { return nullptr; }
  void put(const std::string& symbol, std::vector<market::BookLevel> bids, std::vector<market::BookLevel> asks) {
    auto b = feed::make_locked<market::OrderBook>();
    b->write([&](market::OrderBook& ob) { market::order_book_replace(ob, bids, asks, 1); });
    books[symbol] = b;
  }
};

const docking::PanelId kLeft{docking::PanelKind::OrderBook, 0};
const docking::PanelId kRight{docking::PanelKind::OrderBook, 1};

class OrderBookPanel : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1000, 800)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  PaperTrading paper;
  BookMarket market;
  linking::LinkState links;  // the panels' pins
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;

  void SetUp() override {
    services.clock = &clock;
    services.links = &links;
    services.trading = &paper;
    services.market = &market;
    market.put("BTCUSDT", {{64999.5, 2}, {64998.0, 1}}, {{65000.5, 3}, {65001.0, 7}});
    market.put("ETHUSDT", {{3199.9, 5}, {3199.0, 4}}, {{3200.2, 6}, {3203.7, 2}});
    links.panel_manual_symbols[kLeft] = "BTCUSDT";
    links.panel_manual_symbols[kRight] = "ETHUSDT";
  }
  // Two panels side by side, 500 points each.
  void draw() {
    const std::pair<docking::PanelId, const char*> panels[] = {{kLeft, "left"}, {kRight, "right"}};
    for (int i = 0; i < 2; ++i) {
      ImGui::SetNextWindowPos(ImVec2(500.0f * i, 0));
      ImGui::SetNextWindowSize(ImVec2(500, 800));
      ImGui::Begin(panels[i].second, nullptr, ImGuiWindowFlags_NoTitleBar);
      panels::PanelContext ctx{panels[i].first, theme, ui::Language::English, services, states, sink};
      draw_order_book_panel(ctx);
      ImGui::End();
    }
  }
  OrderBookPanelState& state(const docking::PanelId& id) { return states.get<OrderBookPanelState>(id); }
  // Clicks down a column from below the title until a ladder row places an order.
  std::optional<panels::PlaceOrder> click_first_row(float x) {
    for (float y = 70; y < 500; y += 4) {
      gui.click(ImVec2(x, y), [&] { draw(); });
      auto placed = sink.take<panels::PlaceOrder>();
      if (!placed.empty()) return placed.front();
    }
    return std::nullopt;
  }
};

// The day's statistics row: the volume pair keeps to the right edge with its caption last.
TEST_F(OrderBookPanel, VolumeCaptionEndsTheStatisticsRow) {
  feed::Ticker24h t;
  t.last_price = 65000;
  t.high_price = 65500;
  t.low_price = 64000;
  t.volume = 12345;
  market.ticker = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>(t);
  for (int i = 0; i < 3; ++i) gui.run_frame([&] { draw(); });
  float caption_x = -1, value_x = -1;
  for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs()) {
    if (g.pos.x >= 500) continue;  // the left panel
    const std::string_view face = g.font->ConfigData->Name;
    if (g.code == 'V' && std::abs(g.size - 9.5f) < 0.25f) caption_x = std::max(caption_x, g.pos.x);
    if (g.code == 'K' && face.starts_with("Monospace@")) value_x = std::max(value_x, g.pos.x);  // "12.35K"
  }
  ASSERT_GE(caption_x, 0);
  ASSERT_GE(value_x, 0);
  EXPECT_GT(caption_x, value_x);
}

TEST_F(OrderBookPanel, RowClicksPlaceLimitsAtThatRowsPriceInEachPanel) {
  gui.run_frame([&] { draw(); });
  // Ask half of the right panel's first row: a Sell limit at ETH's best ask.
  auto sell = click_first_row(980);
  ASSERT_TRUE(sell);
  EXPECT_EQ(sell->from, kRight);
  EXPECT_EQ(sell->entry.symbol, "ETHUSDT");
  EXPECT_EQ(sell->entry.side, trading::Side::Sell);
  EXPECT_EQ(sell->entry.order_type, trading::OrderType::Limit);
  EXPECT_EQ(sell->entry.price, 3200.2);
  EXPECT_DOUBLE_EQ(sell->entry.quantity, 0.01);
  // Bid half of the left panel: a Buy at BTC's best bid.
  auto buy = click_first_row(20);
  ASSERT_TRUE(buy);
  EXPECT_EQ(buy->from, kLeft);
  EXPECT_EQ(buy->entry.side, trading::Side::Buy);
  EXPECT_EQ(buy->entry.price, 64999.5);
  // Each panel keeps its own depth scale.
  EXPECT_DOUBLE_EQ(state(kLeft).depth_scale, 7);
  EXPECT_DOUBLE_EQ(state(kRight).depth_scale, 6);
}

TEST_F(OrderBookPanel, AGroupedAskRowSellsAtOrAboveTheBestAsk) {
  state(kRight).settings.stored.group_size = 10;
  gui.run_frame([&] { draw(); });
  auto sell = click_first_row(980);
  ASSERT_TRUE(sell);
  EXPECT_EQ(sell->entry.side, trading::Side::Sell);
  ASSERT_TRUE(sell->entry.price);
  EXPECT_NEAR(*sell->entry.price, 3210, 1e-9);  // 3200.2 and 3203.7 group upward to 3210
}

TEST_F(OrderBookPanel, RowsAreInertWithClickToTradeOff) {
  state(kLeft).settings.stored.click_to_trade = false;
  gui.run_frame([&] { draw(); });
  for (float y = 30; y < 400; y += 8) gui.click(ImVec2(20, y), [&] { draw(); });
  EXPECT_EQ(sink.count<panels::PlaceOrder>(), 0u);
  EXPECT_EQ(sink.count<panels::CancelAllOrders>(), 0u);
}

// A book the relay marks stale, or one that has not changed for the silence bound (a frozen
// link), hands its best prices to no order: the strip's Buy with an empty limit price is not
// placed at the stale best ask. A ladder row still places a limit at the price the user picked.
TEST_F(OrderBookPanel, AStaleBookHandsNoPriceToTheStrip) {
  using namespace std::chrono_literals;
  auto& strip = state(kLeft).strip;
  strip.order_type = trading::OrderType::Limit;
  strip.price_text.clear();
  gui.run_frame([&] { draw(); });
  // The strip's Buy: the lowest point of the left panel's first third that places the ask.
  std::optional<float> buy_y;
  for (float y = 795; y > 400 && !buy_y; y -= 3) {
    gui.click(ImVec2(60, y), [&] { draw(); });
    for (const auto& placed : sink.take<panels::PlaceOrder>())
      if (placed.entry.price == 65000.5) buy_y = y;
  }
  ASSERT_TRUE(buy_y) << "no Buy button in the strip";
  struct Case {
    bool flagged;
    std::chrono::seconds silent;
    bool live;
  };
  const Case cases[] = {{false, 0s, true}, {false, 14s, true}, {false, 15s, false}, {true, 0s, false}};
  double size = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "flagged " << k.flagged << ", silent " << k.silent.count() << " s");
    // A book change starts the silence anew.
    market.books["BTCUSDT"]->write([&](market::OrderBook& b) { market::order_book_apply_level(b, 0, 64990, ++size); });
    gui.run_frame([&] { draw(); });
    market.stale = k.flagged;
    clock.advance(k.silent);
    gui.click(ImVec2(60, *buy_y), [&] { draw(); });
    const auto placed = sink.take<panels::PlaceOrder>();
    EXPECT_EQ(placed.size(), k.live ? 1u : 0u);
    market.stale = false;
  }
  market.stale = true;
  auto row = click_first_row(20);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->entry.price, 64999.5);
}

TEST_F(OrderBookPanel, AMissingBookAsksForDepthOnce) {
  links.panel_manual_symbols[kLeft] = "SOLUSDT";
  gui.run_frame([&] { draw(); });
  gui.run_frame([&] { draw(); });
  auto subs = sink.take<panels::SubscribeSymbol>();
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].symbol, "SOLUSDT");
  EXPECT_TRUE(subs[0].depth);
}

TEST_F(OrderBookPanel, ContextMenuOpensSettingsAndEscapeClosesThem) {
  gui.run_frame([&] { draw(); });
  // Right-click on an empty part of the left panel, then pick the first entry.
  gui.click(
      ImVec2(250, 400), [&] { draw(); }, 1);
  gui.run_frame([&] { draw(); });  // the menu sizes itself on its first frame
  for (float dy = 4; dy < 40 && !state(kLeft).settings.settings_open; dy += 3)
    gui.click(ImVec2(270, 400 + dy), [&] { draw(); });
  ASSERT_TRUE(state(kLeft).settings.settings_open);
  EXPECT_EQ(state(kLeft).settings.settings_tab, 0);
  EXPECT_FALSE(state(kRight).settings.settings_open);
  gui.key(ImGuiKey_Escape, true);
  gui.run_frame([&] { draw(); });
  gui.key(ImGuiKey_Escape, false);
  EXPECT_FALSE(state(kLeft).settings.settings_open);
  // The card's Done and its backdrop close it as well.
  state(kLeft).settings.settings_open = true;
  gui.run_frame([&] { draw(); });
  gui.click(ImVec2(5, 5), [&] { draw(); });
  EXPECT_FALSE(state(kLeft).settings.settings_open);
  EXPECT_EQ(sink.count<panels::PlaceOrder>(), 0u);
}

// The pin button opens the same "Pin symbol" picker as the DOM and tape: its Auto row returns
// the panel to its link group by a request, and the other panel keeps its pin.
TEST_F(OrderBookPanel, ThePinButtonOpensTheSharedPicker) {
  gui.run_frame([&] { draw(); });
  // The pin is the leftmost of the controls at the right end of the title row.
  for (float x = 100; x < 490 && !state(kLeft).pickers[kLeft].open; x += 4) gui.click(ImVec2(x, 12), [&] { draw(); });
  ASSERT_TRUE(state(kLeft).pickers[kLeft].open);
  gui.run_frame([&] { draw(); });
  // The picker is 480 x 480 in the middle of the screen; "Auto" is under its search row.
  std::vector<panels::PinPanelSymbol> raised;
  for (float y = 400 - 240 + 40; y < 400 - 240 + 110 && state(kLeft).pickers[kLeft].open; y += 4)
    gui.click(ImVec2(500, y), [&] {
      draw();
      for (panels::PinPanelSymbol& r : sink.take<panels::PinPanelSymbol>()) raised.push_back(std::move(r));
    });
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].panel, kLeft);
  EXPECT_EQ(raised[0].symbol, std::nullopt);
  EXPECT_FALSE(state(kLeft).pickers[kLeft].open);
  EXPECT_EQ(sink.count<panels::PlaceOrder>(), 0u);
}

}  // namespace
}  // namespace korvane::windows
