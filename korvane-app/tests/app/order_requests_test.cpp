// The trading steps against the paper engine: live prices feed the account once per symbol and
// frame, and the order requests of the windows are carried out in their fixed order.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "korvane-app/app/steps/steps.h"
#include "korvane-app/chart/toolbar/chart_menu_requests.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/panels/order_requests.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/trading/trading_format.h"

namespace korvane::app {
namespace {

using namespace windows;
using trading::OrderStatus;
using trading::OrderType;
using trading::Side;

// place() stamps this panel id on its orders, and the replies are looked up by it.
const docking::PanelId kTicket{docking::PanelKind::OrderTicket, 0};

// Fixture that plays one frame's trading steps without a GUI: a test writes prices into the market
// state, pushes requests into the sink, then calls tick() and reads the paper account.
class TradingSteps : public testing::AppFixture {
 protected:
  // The base set-up runs first, then the App is made, because the helpers below dereference app_.
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  // The tape is created on a symbol's first print, and later prints are added to the same tape.
  // Prices are floats, so the tests use values such as 101.5 that a float holds exactly and can
  // compare them with doubles.
  void tape_print(const std::string& symbol, float price) {
    auto& tape = app_->market->symbols[symbol].trade_tape;
    if (!tape) tape = feed::make_locked<feed::TradeTape>();
    feed::TapeTrade trade;
    trade.price = price;
    trade.size = 1.0f;
    tape->write([&](feed::TradeTape& t) { feed::trade_tape_push(t, trade); });
  }
  void ticker(const std::string& symbol, double last) {
    auto& q = app_->market->symbols[symbol].ticker;
    if (!q) q = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
    q->set(feed::Ticker24h{symbol, last});
  }
  // One frame of the trading steps: prices in, then the requests raised during the frame.
  void tick() {
    // Prices go in before the orders, so a market order raised in this frame can fill at this
    // frame's price.
    feed_price_ticks(*app_, 0);
    apply_order_requests(app_->paper, app_->requests.sink);
  }
  // Builds a request without sending it, so a test can still change it or keep its order id before
  // the push. An absent price or stop stays empty rather than 0.
  panels::PlaceOrder place(OrderType type, Side side, double qty, std::optional<double> price = {},
                           std::optional<double> stop = {}) {
    panels::PlaceOrder r;
    r.from = kTicket;
    r.seq = ++seq_;
    r.entry = trading::new_order("BTCUSDT", side, qty, app_->clock.get());
    r.entry.order_type = type;
    r.entry.price = price;
    r.entry.stop_price = stop;
    return r;
  }
  trading::SimAccount& account() { return app_->paper.account; }
  std::uint64_t seq_ = 0;
};

TEST_F(TradingSteps, TapeWinsOverTickerAndTickerFillsTheGaps) {
  tape_print("BTCUSDT", 101.5f);
  ticker("BTCUSDT", 101.0);
  ticker("ETHUSDT", 99.0);
  ticker("SOLUSDT", 0.0);
  // This ticker exists but holds no value, a different case from SOLUSDT's ticker, which holds a
  // price of 0. Neither may become a last price.
  app_->market->symbols["XRPUSDT"].ticker = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
  tick();
  EXPECT_EQ(account().last_prices.at("BTCUSDT"), 101.5);
  EXPECT_EQ(account().last_prices.at("ETHUSDT"), 99.0);
  EXPECT_FALSE(account().last_prices.contains("SOLUSDT"));
  EXPECT_FALSE(account().last_prices.contains("XRPUSDT"));
}

TEST_F(TradingSteps, OrdersFromWindowsFollowAScriptedPricePath) {
  auto& sink = app_->requests.sink;
  // No price yet: a market order is refused with a reason, never filled at 0.
  sink.push(place(OrderType::Market, Side::Buy, 1));
  tick();
  ASSERT_TRUE(app_->paper.replies.at(kTicket).error);
  EXPECT_EQ(*app_->paper.replies.at(kTicket).error, trading::SimError::NoMarketPrice);
  EXPECT_TRUE(account().positions.empty());

  tape_print("BTCUSDT", 100.0f);
  tick();
  sink.push(place(OrderType::Market, Side::Buy, 2));                     // fills at 100
  sink.push(place(OrderType::Limit, Side::Buy, 1, 95.0));                // waits
  sink.push(place(OrderType::Stop, Side::Sell, 1, std::nullopt, 90.0));  // waits
  panels::PlaceOrder bracket = place(OrderType::Limit, Side::Buy, 1, 98.0);
  // The helper returns the entry together with its two exits, so all three orders sent are taken
  // from its result.
  auto b = trading::make_bracket_orders(bracket.entry, 110.0, 93.0);
  bracket.entry = b.entry;
  bracket.children = {b.take_profit, b.stop_loss};
  sink.push(bracket);
  tick();
  // The same ticket was refused two frames ago; its reply must no longer carry that error.
  EXPECT_FALSE(app_->paper.replies.at(kTicket).error);
  ASSERT_EQ(account().positions.size(), 1u);
  EXPECT_EQ(account().positions[0].entry_price, 100.0);
  // The market order has filled and no longer counts: 1 limit + 1 stop + 3 bracket orders = 5.
  EXPECT_EQ(account_figures(account()).active_orders, 5u);  // limit, stop, bracket entry + 2 children

  // 99 reaches nothing, 97 passes the bracket entry at 98, and 94 passes the limit at 95. The sell
  // stop at 90 is not reached.
  for (float p : {99.0f, 97.0f, 94.0f}) {  // the bracket entry and the limit fill on the way down
    tape_print("BTCUSDT", p);
    tick();
  }
  const AccountFigures f = account_figures(account());
  // The first position alone is down (94 - 100) * 2 = -12 at this price.
  EXPECT_LT(f.unrealized, 0.0);
  EXPECT_DOUBLE_EQ(account().positions[0].current_price, 94.0);
  // 92.5 lies between the bracket's stop-loss at 93 and the separate sell stop at 90, so only the
  // former is triggered.
  tape_print("BTCUSDT", 92.5f);  // the bracket's stop-loss closes its position
  tick();
  EXPECT_FALSE(account().closed_trades.empty());
  HistoryPanelState hs{ui::HistoryPeriod{ui::HistoryPeriod::Kind::AllTime}};
  EXPECT_EQ(history_rows(account(), hs, 0).size(), account().closed_trades.size());

  // Close everything the Positions panel would, cancel the rest.
  for (const auto& p : account().positions) sink.push(panels::ClosePosition{p.id});
  sink.push(panels::CancelAllOrders{});
  // The closes were only queued until here, so the loop above walked a positions list that did not
  // change under it.
  tick();
  EXPECT_TRUE(account().positions.empty());
  EXPECT_EQ(account_figures(account()).active_orders, 0u);
  // With no position open, the whole change in balance must be realized profit or loss; the
  // tolerance covers floating-point rounding.
  EXPECT_NEAR(account().balance, account().initial_balance + account_figures(account()).realized, 1e-6);
}

TEST_F(TradingSteps, EditsBracketsAndResetGoThroughTheApplyStep) {
  auto& sink = app_->requests.sink;
  tape_print("BTCUSDT", 100.0f);
  tick();
  // A buy limit at 90 waits under the market at 100, and the edit to 91 keeps it waiting, so the
  // order is still there to be checked.
  panels::PlaceOrder r = place(OrderType::Limit, Side::Buy, 1, 90.0);
  const trading::Uuid id = r.entry.id;
  sink.push(r);
  tick();
  sink.push(panels::ModifyOrderQuantity{id, 3});
  sink.push(panels::ModifyOrderPrice{id, 91});
  // Only a take-profit is given, so one child joins the entry: 2 active orders below, not 3.
  sink.push(panels::AttachBracket{id, 120.0, std::nullopt});
  tick();
  const trading::SimOrder* o = account().find_order(id);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->quantity, 3.0);
  EXPECT_EQ(o->price, 91.0);
  EXPECT_EQ(account_figures(account()).active_orders, 2u);  // the take-profit child waits too

  sink.push(panels::SetPositionMode{trading::PositionMode::Netted});
  sink.push(panels::ResetAccount{});
  tick();
  // The reset queued after the mode change in the same frame must not wipe the requested mode.
  EXPECT_EQ(app_->paper.pending_position_mode, trading::PositionMode::Netted);
  EXPECT_TRUE(account().orders.empty());
  EXPECT_EQ(account().balance, account().initial_balance);
  // The reset ended the working orders with events the cloud mirror can follow.
  EXPECT_EQ(account().order_events.back().reason, "AccountReset");
  EXPECT_TRUE(sink.untaken().empty());
}

// The chart menu's exits and brackets reach the paper account through the same order requests.
TEST_F(TradingSteps, ChartMenuExitsAndBracketsBecomeOrderRequests) {
  using namespace chart::toolbar;
  auto& sink = app_->requests.sink;
  auto chart_tick = [&] {
    feed_price_ticks(*app_, 0);
    // The chart's requests must be turned into order requests before the apply step, or that step
    // would not carry them out in this frame.
    chart_trading_to_order_requests(account(), sink, app_->clock.get());
    apply_order_requests(app_->paper, sink);
  };
  tape_print("BTCUSDT", 100.0f);
  sink.push(place(OrderType::Limit, Side::Buy, 1, 90.0));
  chart_tick();
  ASSERT_EQ(account().orders.size(), 1u);
  const trading::Uuid buy_limit = account().orders[0].id;

  sink.push(place(OrderType::Market, Side::Buy, 2));
  chart_tick();
  ASSERT_EQ(account().positions.size(), 1u);
  const trading::Uuid pos = account().positions[0].id;
  // The flag picks the kind of exit: true gives a limit at the price, false a stop.
  sink.push(PositionExitAtPrice{pos, 120, true});
  sink.push(PositionExitAtPrice{pos, 80, false});
  sink.push(PositionExitAtPrice{trading::Uuid::v4(), 120, true});  // closed meanwhile: nothing
  sink.push(PositionExitAtPrice{pos, std::nan(""), true});         // refused
  sink.push(OrderBracketAtPrice{buy_limit, 130, true});
  sink.push(OrderBracketAtPrice{buy_limit, 0, false});  // refused
  chart_tick();
  const auto& orders = account().orders;
  // Prices are optional, and an empty one never equals a number, so orders without a price are
  // passed over.
  const auto tp = std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o.price == 120.0; });
  const auto sl = std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o.stop_price == 80.0; });
  ASSERT_NE(tp, orders.end());
  ASSERT_NE(sl, orders.end());
  // The position is a long of 2, so its exit sells, and for the full 2.
  EXPECT_EQ(tp->side, Side::Sell);
  EXPECT_EQ(tp->order_type, OrderType::Limit);
  EXPECT_EQ(tp->quantity, 2.0);
  EXPECT_EQ(tp->position_id, pos);
  EXPECT_EQ(sl->order_type, OrderType::Stop);
  EXPECT_EQ(sl->position_id, pos);
  // The entry at 90 has not filled and has no position yet, so its exit is found through the
  // parent order.
  const auto child =
      std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o.parent_id == buy_limit; });
  ASSERT_NE(child, orders.end());
  EXPECT_EQ(child->price, 130.0);
  // Exactly one child: the request at price 0 added none.
  EXPECT_EQ(std::count_if(orders.begin(), orders.end(), [&](const auto& o) { return o.parent_id == buy_limit; }), 1);
  // Refused requests and the one for an unknown position must be taken from the sink too, not left
  // for a later frame.
  EXPECT_TRUE(sink.untaken().empty());
}

}  // namespace
}  // namespace korvane::app
