// The DOM panel drawn headless over a scripted book: outer cells place limits at the row's
// price or cancel the own orders there, the flatten button stays on the ladder's symbol, a held
// price cell offers level alerts, the wheel scrolls and "Center" snaps back, and a missing
// book asks for depth once.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <map>
#include <string>

#include "korvane-app/alerts/alert_store.h"
#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/dom/dom_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

class DomMarket final : public panels::MarketView {
 public:
  std::map<std::string, feed::SharedOrderBook, std::less<>> books;
  bool stale = false;
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view) const override { return nullptr; }
  feed::SharedOrderBook order_book(std::string_view s) const override {
    auto it = books.find(s);
    return it == books.end() ? nullptr : it->second;
  }
  feed::SharedTradeTape tape(std::string_view) const override { return nullptr; }
  bool book_stale(std::string_view) const override { return stale; }
  // `listed_step`: the price step the instrument list gives the book (0: none).
  void put(const std::string& symbol, std::vector<market::BookLevel> bids, std::vector<market::BookLevel> asks,
           double listed_step = 0) {
    auto b = feed::make_locked<market::OrderBook>();
    b->write([&](market::OrderBook& ob) {
      if (listed_step > 0) market::order_book_set_tick_size(ob, listed_step);
      market::order_book_replace(ob, bids, asks, 1);
    });
    books[symbol] = b;
  }
};

const docking::PanelId kDomPanel{docking::PanelKind::Dom, 0};

class DomPanel : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(600, 900)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  PaperTrading paper;
  alerts::AlertStore alert_store;
  DomMarket market;
  linking::LinkState links;  // the panels' pins
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;

  void SetUp() override {
    services.clock = &clock;
    services.links = &links;
    services.trading = &paper;
    services.market = &market;
    services.alerts = &alert_store;
    paper.account.clock = &clock;
    market.put("BTCUSDT", {{100.1, 4}, {100.0, 2}, {99.8, 6}}, {{100.3, 3}, {100.5, 8}});
    links.panel_manual_symbols[kDomPanel] = "BTCUSDT";
    paper.account.last_prices["BTCUSDT"] = 100.2;
  }
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 900));
    ImGui::Begin("dom", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{kDomPanel, theme, ui::Language::English, services, states, sink};
    draw_dom_panel(ctx);
    ImGui::End();
  }
  DomPanelState& state() { return states.get<DomPanelState>(kDomPanel); }
  // Clicks down a column until the panel raises a request of type R that `want` accepts.
  template <class R>
  std::optional<R> click_column(
      float x, float from = 60, float to = 880,
      const std::function<bool(const R&)>& want = [](const R&) { return true; }) {
    const float step = from < to ? 6.0f : -6.0f;
    for (float y = from; from < to ? y < to : y > to; y += step) {
      gui.click(ImVec2(x, y), [&] { draw(); });
      for (R& r : sink.take<R>())
        if (want(r)) return r;
    }
    return std::nullopt;
  }
  static bool limit(const panels::PlaceOrder& p) { return p.entry.order_type == trading::OrderType::Limit; }
  void apply_orders() {
    for (panels::PlaceOrder& p : sink.take<panels::PlaceOrder>())
      (void)trading::submit_order(paper.account, std::move(p.entry));
    for (panels::CancelOrder& c : sink.take<panels::CancelOrder>()) trading::cancel_order(paper.account, c.id);
  }
};

TEST_F(DomPanel, OuterCellsPlaceLimitsOnTheTickGridAndCancelOwnOrders) {
  gui.run_frame([&] { draw(); });
  // The own-buy column at the left edge, from the bottom row up.
  auto buy = click_column<panels::PlaceOrder>(20, 870, 60, limit);
  ASSERT_TRUE(buy);
  EXPECT_EQ(buy->from, kDomPanel);
  EXPECT_EQ(buy->entry.symbol, "BTCUSDT");
  EXPECT_EQ(buy->entry.side, trading::Side::Buy);
  EXPECT_EQ(buy->entry.order_type, trading::OrderType::Limit);
  EXPECT_DOUBLE_EQ(buy->entry.quantity, 0.01);
  ASSERT_TRUE(buy->entry.price);
  const double price = *buy->entry.price;
  EXPECT_NEAR(price / 0.1, std::round(price / 0.1), 1e-6);
  // Rows run from the highest price down: the bottom row is below the centre, so the buy rests.
  EXPECT_LT(price, 100.2);
  // Once the order rests, the same cell cancels it.
  sink.push(std::move(*buy));
  apply_orders();
  ASSERT_EQ(paper.account.orders.size(), 1u);
  gui.run_frame([&] { draw(); });
  auto cancel = click_column<panels::CancelOrder>(20, 870, 60);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->id, paper.account.orders[0].id);
  // With the own-orders column off the cell is a plain limit button again.
  state().stored.show_own_column = false;
  sink.take<panels::PlaceOrder>();
  auto again = click_column<panels::PlaceOrder>(20, 870, 60, limit);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->entry.price, price);
  EXPECT_EQ(sink.count<panels::CancelOrder>(), 0u);
  // The own-sell column at the right edge of the ladder places sells.
  auto sell = click_column<panels::PlaceOrder>(575, 60, 880, limit);
  ASSERT_TRUE(sell);
  EXPECT_EQ(sell->entry.side, trading::Side::Sell);
}

// The limit goes to the row drawn under the pointer when the button went down: a trade that
// would re-centre the ladder while the pointer rests on it moves no row; once the pointer has
// left, the ladder follows the last price again.
TEST_F(DomPanel, AClickPricesTheRowUnderThePointerThoughATradeCameIn) {
  gui.run_frame([&] { draw(); });
  std::optional<double> seen;
  float y = 700;
  for (; y > 100 && !seen; y -= 6) {
    gui.click(ImVec2(20, y), [&] { draw(); });
    for (const panels::PlaceOrder& p : sink.take<panels::PlaceOrder>())
      if (limit(p)) seen = p.entry.price;
  }
  ASSERT_TRUE(seen);
  y += 6;
  auto away_and_back = [&] {
    gui.mouse_move(ImVec2(300, 4));  // the title row, off the ladder
    gui.run_frame([&] { draw(); });
    gui.mouse_move(ImVec2(20, y));
    gui.run_frame([&] { draw(); });
  };
  away_and_back();
  paper.account.last_prices["BTCUSDT"] = 100.7;  // five rows up
  gui.run_frame([&] { draw(); });
  gui.click(ImVec2(20, y), [&] { draw(); });
  auto placed = sink.take<panels::PlaceOrder>();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].entry.price, seen);

  away_and_back();
  gui.click(ImVec2(20, y), [&] { draw(); });
  placed = sink.take<panels::PlaceOrder>();
  ASSERT_EQ(placed.size(), 1u);
  ASSERT_TRUE(placed[0].entry.price);
  EXPECT_NEAR(*placed[0].entry.price, *seen + 0.5, 1e-9);
}

// A new ladder starts from the instrument's listed price step; a step the user chose (or one
// restored with the panel) stays.
TEST_F(DomPanel, ANewLadderTakesTheListedPriceStep) {
  market.put("BTCUSDT", {{64001, 4}, {64000, 2}, {63998, 6}}, {{64002, 3}, {64005, 8}}, 1.0);
  paper.account.last_prices["BTCUSDT"] = 64001;
  gui.run_frame([&] { draw(); });
  EXPECT_EQ(state().stored.tick_size, 1.0);
  auto buy = click_column<panels::PlaceOrder>(20, 870, 60, limit);
  ASSERT_TRUE(buy && buy->entry.price);
  EXPECT_EQ(*buy->entry.price, std::round(*buy->entry.price));

  PersistedDomState restored = DomPanelState::dom_defaults();
  restored.tick_size = 5;
  apply_persisted_dom_state(state(), restored);
  gui.run_frame([&] { draw(); });
  EXPECT_EQ(state().stored.tick_size, 5.0);
}

// With no list loaded and no step given to the book, the ladder takes the step the book's own
// levels show, never a made-up one; levels that show none leave the ladder waiting.
TEST_F(DomPanel, WithoutAListedStepTheLadderTakesTheStepOfTheBooksLevels) {
  struct Case {
    std::vector<market::BookLevel> bids, asks;
    double step;  // 0: the ladder waits
  };
  const Case cases[] = {
      {{{64001, 4}, {64000, 2}, {63998, 6}}, {{64002, 3}, {64005, 8}}, 1.0},
      {{{2500.5, 4}, {2499.0, 2}}, {{2501.5, 3}, {2503, 8}}, 0.5},
      {{{0.123456789012345, 4}}, {{0.123456789012399, 3}}, 0},
  };
  for (const Case& c : cases) {
    states.erase(kDomPanel);
    links.panel_manual_symbols[kDomPanel] = "DOMSTEPUSDT";
    market.put("DOMSTEPUSDT", c.bids, c.asks);
    paper.account.last_prices["DOMSTEPUSDT"] = c.bids[0].price;
    gui.run_frame([&] { draw(); });
    auto buy = click_column<panels::PlaceOrder>(20, 870, 60, limit);
    if (c.step == 0) {
      EXPECT_FALSE(buy) << "no step to lay the rows on";
      continue;
    }
    EXPECT_EQ(state().stored.tick_size, c.step);
    ASSERT_TRUE(buy && buy->entry.price);
    EXPECT_NEAR(*buy->entry.price / c.step, std::round(*buy->entry.price / c.step), 1e-9);
  }
}

TEST_F(DomPanel, FlattenStaysOnTheLaddersSymbol) {
  trading::SimAccount& a = paper.account;
  a.last_prices["ETHUSDT"] = 3000;
  for (const char* sym : {"BTCUSDT", "ETHUSDT"}) {
    trading::SimOrder o = trading::new_order(sym, trading::Side::Buy, 1, &clock);
    o.order_type = trading::OrderType::Limit;
    o.price = std::string(sym) == "BTCUSDT" ? 90.0 : 2000.0;
    ASSERT_TRUE(trading::submit_order(a, o));
    ASSERT_TRUE(trading::submit_order(a, trading::new_order(sym, trading::Side::Buy, 1, &clock)));
  }
  ASSERT_EQ(a.positions.size(), 2u);
  gui.run_frame([&] { draw(); });
  // The middle button reads "Exit at Mkt & Cxl" with a position open.
  auto close = click_column<panels::ClosePosition>(300, 60, 300);
  ASSERT_TRUE(close);
  const trading::SimPosition* closed = a.find_position(close->id);
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->symbol, "BTCUSDT");
  const auto cancels = sink.take<panels::CancelOrder>();
  ASSERT_EQ(cancels.size(), 1u);
  for (const trading::SimOrder& o : a.orders)
    if (o.id == cancels[0].id) EXPECT_EQ(o.symbol, "BTCUSDT");
  EXPECT_EQ(sink.count<panels::CancelAllOrders>(), 0u);
}

TEST_F(DomPanel, MarketButtonsTradeTheQuantity) {
  paper.account.last_prices.clear();
  gui.run_frame([&] { draw(); });
  auto buy = click_column<panels::PlaceOrder>(60, 60, 300);
  ASSERT_TRUE(buy);
  EXPECT_EQ(buy->entry.order_type, trading::OrderType::Market);
  EXPECT_EQ(buy->entry.side, trading::Side::Buy);
  EXPECT_DOUBLE_EQ(buy->entry.quantity, 0.01);
  // Without a last price of its own the account fills at the mid the strip shows...
  ASSERT_TRUE(buy->last_price);
  EXPECT_DOUBLE_EQ(*buy->last_price, (100.1 + 100.3) / 2);
  // ...but never at a stale book's.
  market.stale = true;
  auto stale = click_column<panels::PlaceOrder>(60, 60, 300);
  ASSERT_TRUE(stale);
  EXPECT_FALSE(stale->last_price);
  market.stale = false;
  // With no quantity the buttons do nothing.
  state().stored.default_qty = 0;
  for (float y = 60; y < 300; y += 6) gui.click(ImVec2(60, y), [&] { draw(); });
  for (const panels::PlaceOrder& p : sink.take<panels::PlaceOrder>())
    EXPECT_NE(p.entry.order_type, trading::OrderType::Market);
}

TEST_F(DomPanel, HoldingAPriceCellOffersLevelAlerts) {
  alert_store.delivery = {true, {{alerts::Uuid::v4(), "desk", 2, true}}};
  gui.run_frame([&] { draw(); });
  // Find a price cell row: hold the button down in the price column.
  const float x = 300;
  std::optional<AlertMenuTarget> target;
  for (float y = 200; y < 700 && !target; y += 18) {
    gui.mouse_move(ImVec2(x, y));
    gui.mouse_button(0, true);
    for (int f = 0; f < 40; ++f) gui.run_frame([&] { draw(); });  // 0.67 s
    target = state().alert_menu;
    if (!target) {
      gui.mouse_button(0, false);
      gui.run_frame([&] { draw(); });
    }
  }
  ASSERT_TRUE(target);
  gui.mouse_button(0, false);
  gui.run_frame([&] { draw(); });
  ASSERT_TRUE(state().alert_menu);  // releasing inside keeps the popup
  // Pick the first entry: a price-touch alert at that level.
  std::optional<alerts::CreateAlert> made;
  for (float dy = 14; dy < 70 && !made; dy += 4) {
    gui.click(ImVec2(target->x + 30, target->y + dy), [&] { draw(); });
    auto got = sink.take<alerts::CreateAlert>();
    if (!got.empty()) made = got.front();
  }
  ASSERT_TRUE(made);
  // The ladder's alerts take the e-mail default and go to the enabled channels.
  EXPECT_TRUE(made->record.notify_email);
  EXPECT_EQ(made->record.channel_ids, std::vector{alert_store.delivery.channels[0].id});
  const auto* pc = std::get_if<alerts::PriceCross>(&made->record.condition.value);
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->symbol, "BTCUSDT");
  EXPECT_DOUBLE_EQ(pc->price, target->price);
  EXPECT_FALSE(state().alert_menu);
}

// The price cell's right-click menu offers the same alerts: the wall entry makes a depth alert
// upwards on the level's side.
TEST_F(DomPanel, APriceCellMenuCreatesAWallAlert) {
  gui.run_frame([&] { draw(); });
  std::optional<alerts::CreateAlert> made;
  for (float y = 196; y < 860 && !made; y += 18) {
    gui.click(
        ImVec2(300, y), [&] { draw(); }, 1);
    gui.run_frame([&] { draw(); });  // the menu sizes itself on its first frame
    // The third entry, below the heading, the separator and two entries.
    for (float dy = 50; dy < 90 && !made; dy += 4) {
      gui.click(ImVec2(320, y + dy), [&] { draw(); });
      auto got = sink.take<alerts::CreateAlert>();
      if (!got.empty()) made = got.front();
    }
    sink.take<panels::PlaceOrder>();
  }
  ASSERT_TRUE(made);
  const auto* d = std::get_if<alerts::DepthAtLevel>(&made->record.condition.value);
  ASSERT_NE(d, nullptr) << made->record.name;
  EXPECT_EQ(d->symbol, "BTCUSDT");
  EXPECT_EQ(d->direction, alerts::CrossDirection::Above);
  EXPECT_NE(made->record.name.find("wall"), std::string::npos);
}

TEST_F(DomPanel, WheelScrollsByRowsAndCenterSnapsBack) {
  gui.run_frame([&] { draw(); });
  gui.mouse_move(ImVec2(300, 500));
  gui.mouse_wheel(2);
  gui.run_frame([&] { draw(); });
  EXPECT_EQ(state().scroll_offset, 2);
  gui.run_frame([&] { draw(); });
  // The "Center" button sits at the lower right of the ladder.
  for (float y = 880; y > 300 && state().scroll_offset != 0; y -= 6) {
    sink.take<panels::PlaceOrder>();  // rows below the button
    gui.click(ImVec2(540, y), [&] { draw(); });
  }
  EXPECT_EQ(state().scroll_offset, 0);
  EXPECT_EQ(sink.count<panels::PlaceOrder>(), 0u);  // the button took the click, not the row under it
}

TEST_F(DomPanel, AMissingBookAsksForDepthOnce) {
  links.panel_manual_symbols[kDomPanel] = "SOLUSDT";
  gui.run_frame([&] { draw(); });
  gui.run_frame([&] { draw(); });
  auto subs = sink.take<panels::SubscribeSymbol>();
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].symbol, "SOLUSDT");
  EXPECT_TRUE(subs[0].depth);
}

TEST_F(DomPanel, AOneSidedBookDrawsNoLadder) {
  market.put("ETHUSDT", {{3000, 1}}, {});
  links.panel_manual_symbols[kDomPanel] = "ETHUSDT";
  gui.run_frame([&] { draw(); });
  for (float y = 60; y < 880; y += 12) gui.click(ImVec2(20, y), [&] { draw(); });
  EXPECT_EQ(sink.count<panels::PlaceOrder>(), 0u);
  EXPECT_LT(state().pulse.changed_at, 0);  // the ladder (and its staleness check) never ran
}

TEST_F(DomPanel, TheGearOpensSettingsOnDisplayAndEscapeCloses) {
  state().settings_tab = 1;
  gui.run_frame([&] { draw(); });
  ImVec2 gear(-1, -1);
  for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
    if (g.code == 0xE272) gear = ImVec2(g.pos.x + 4, g.pos.y + 4);
  ASSERT_GE(gear.x, 0);
  gui.click(gear, [&] { draw(); });
  ASSERT_TRUE(state().settings_open);
  EXPECT_EQ(state().settings_tab, 0);
  gui.key(ImGuiKey_Escape, true);
  gui.run_frame([&] { draw(); });
  gui.key(ImGuiKey_Escape, false);
  EXPECT_FALSE(state().settings_open);
}

// "Reset all colors to defaults" clears the eight overrides and the bar opacity, and only those.
TEST_F(DomPanel, ResettingTheColorsAlsoResetsTheBarOpacity) {
  DomPanelState& st = state();
  st.stored.bid_bar_override = state::Rgba8{1, 2, 3, 255};
  st.stored.spread_band_override = state::Rgba8{4, 5, 6, 255};
  st.stored.bar_alpha = 50;
  st.stored.default_qty = 3;
  st.settings_open = true;
  st.settings_tab = 1;
  gui.run_frame([&] { draw(); });
  gui.run_frame([&] { draw(); });
  // The card is 536 x 520 in the middle of the 600 x 900 screen; the button ends the tab, so
  // the body is scrolled to its end first.
  gui.mouse_move(ImVec2(400, 500));
  gui.mouse_wheel(-20);
  gui.run_frame([&] { draw(); });
  gui.run_frame([&] { draw(); });
  for (float y = 634; y > 420 && st.stored.bar_alpha != 110; y -= 4) gui.click(ImVec2(262, y), [&] { draw(); });
  EXPECT_EQ(st.stored.bar_alpha, 110);
  EXPECT_FALSE(st.stored.bid_bar_override);
  EXPECT_FALSE(st.stored.spread_band_override);
  EXPECT_DOUBLE_EQ(st.stored.default_qty, 3);
  EXPECT_TRUE(st.settings_open);
}

}  // namespace
}  // namespace korvane::windows
