/*
 * Checks how price ticks drive resting orders: when each order type triggers, at what price and
 * rate it fills, and when it is cancelled, rejected or expired instead. A tick for a symbol marks
 * the price, rolls the opening equity on a new UTC day, drops expired day orders and then matches
 * that symbol's working orders. The order of these steps is visible in the results, so several
 * tests move the clock across midnight before they tick. Others change acct directly, relinking
 * where matching must see a replaced order, or check that a reset and long use leave the logs in a
 * known state.
 */
#include "korvane-core/tests/trading/sim_fixture.h"

namespace korvane::trading::testing {
namespace {

using Matching = SimTest;

TEST_F(Matching, LimitFillsAtTickWithMakerOrTakerRate) {
  struct Case {
    double tick;
    double rate;
    bool taker;
  };
  // A buy limit at 100 passed by a tick of 99.5 pays the maker rate, 0.0005 * 99.5 = 0.04975. A
  // tick exactly at the limit pays the taker rate, 0.001 * 100 = 0.1. Both fill at the tick, not
  // at the limit.
  for (Case c : {Case{99.5, 0.0005, false}, Case{100.0, 0.001, true}}) {
    acct = make_account(100000.0, PositionMode::Hedged);
    acct.commission_maker = 0.0005;
    Uuid id = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 100.0));
    EXPECT_EQ(ord(id).status, OrderStatus::Open);
    on_price_tick(acct, "BTCUSDT", 101.0);
    EXPECT_EQ(ord(id).status, OrderStatus::Open);
    on_price_tick(acct, "BTCUSDT", c.tick);
    EXPECT_EQ(ord(id).status, OrderStatus::Filled);
    EXPECT_EQ(ord(id).avg_fill_price, c.tick);
    ASSERT_EQ(acct.fills.size(), 1u);
    EXPECT_EQ(acct.fills[0].taker, c.taker);
    EXPECT_DOUBLE_EQ(acct.fills[0].commission, c.rate * c.tick);
  }
}

TEST_F(Matching, TriggerTypesByTable) {
  struct Case {
    OrderType type;
    Side side;
    std::optional<double> limit;
    double trigger;
    double miss;
    double hit;
  };
  // Each row has one tick that must not trigger and one that must. A price equal to the trigger
  // counts as reached, as in the first row. In the last row the miss of 104 already satisfies the
  // limit, so only the trigger of 105 holds the order back.
  const Case cases[] = {
      {OrderType::Stop, Side::Sell, {}, 95.0, 95.01, 95.0},
      {OrderType::Stop, Side::Buy, {}, 105.0, 104.99, 105.5},
      {OrderType::TakeProfit, Side::Buy, {}, 95.0, 95.01, 94.0},
      {OrderType::TakeProfit, Side::Sell, {}, 105.0, 104.0, 105.0},
      {OrderType::StopLimit, Side::Buy, 106.0, 105.0, 104.0, 105.5},
      {OrderType::TakeProfitLimit, Side::Sell, 104.0, 105.0, 104.0, 105.5},
  };
  for (const Case& c : cases) {
    // A new account has no last price, so the miss tick is the first price the order meets.
    acct = make_account(100000.0, PositionMode::Hedged);
    Uuid id = submit_ok(order("BTCUSDT", c.side, 1, c.type, c.limit, c.trigger));
    on_price_tick(acct, "BTCUSDT", c.miss);
    EXPECT_EQ(ord(id).status, OrderStatus::Open) << order_type_text(c.type);
    EXPECT_EQ(ord(id).order_type, c.type);
    on_price_tick(acct, "BTCUSDT", c.hit);
    EXPECT_EQ(ord(id).status, OrderStatus::Filled) << order_type_text(c.type);
    EXPECT_EQ(ord(id).avg_fill_price, c.hit) << order_type_text(c.type);
  }
}

TEST_F(Matching, TriggeredStopLimitBeyondLimitStaysWorkingAsLimit) {
  Uuid id = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::StopLimit, 106.0, 105.0));
  std::int64_t v = ord(id).version;
  // 107 passes the trigger of 105 but lies above the limit of 106. The order turns into a plain
  // limit, without a version change, and fills once the price is back at 106 or lower.
  on_price_tick(acct, "BTCUSDT", 107.0);
  EXPECT_EQ(ord(id).order_type, OrderType::Limit);
  EXPECT_EQ(ord(id).status, OrderStatus::Open);
  EXPECT_EQ(ord(id).version, v);
  on_price_tick(acct, "BTCUSDT", 105.9);
  EXPECT_EQ(ord(id).status, OrderStatus::Filled);
}

TEST_F(Matching, TrailingStopFollowsPriceAndFills) {
  on_price_tick(acct, "BTCUSDT", 100.0);
  SimOrder o = order("BTCUSDT", Side::Buy, 1, OrderType::TrailingStop);
  o.trail_fraction = 0.01;
  Uuid id = submit_ok(o);
  // A buy trail keeps its stop 1 % above the lowest price seen: 100 gives 101, 99 gives 99.99 and
  // 98 gives 98.98. The rise to 99 passes 98.98 and fills.
  EXPECT_DOUBLE_EQ(*ord(id).stop_price, 101.0);
  on_price_tick(acct, "BTCUSDT", 99.0);
  EXPECT_DOUBLE_EQ(*ord(id).stop_price, 99.99);
  on_price_tick(acct, "BTCUSDT", 98.0);
  EXPECT_DOUBLE_EQ(*ord(id).stop_price, 98.98);
  // Moving the stop with the price does not count as a new version of the order.
  EXPECT_EQ(ord(id).version, 1);
  on_price_tick(acct, "BTCUSDT", 99.0);
  EXPECT_EQ(ord(id).status, OrderStatus::Filled);
  EXPECT_EQ(ord(id).avg_fill_price, 99.0);
}

TEST_F(Matching, TrailingStopWithoutPriceStartsTrackingOnFirstTick) {
  SimOrder o = order("BTCUSDT", Side::Sell, 1, OrderType::TrailingStop);
  o.trail_fraction = 0.02;
  Uuid id = submit_ok(o);
  EXPECT_FALSE(ord(id).stop_price);
  on_price_tick(acct, "BTCUSDT", 100.0);
  EXPECT_EQ(ord(id).trail_extreme, 100.0);
  // The first tick only records the extreme. A stop price appears when the price next moves in the
  // order's favour.
  EXPECT_FALSE(ord(id).stop_price);
  // A 2 % trail from 100 would put the stop at 98, yet with no stop price set even a fall to 50
  // triggers nothing.
  on_price_tick(acct, "BTCUSDT", 50.0);
  EXPECT_EQ(ord(id).status, OrderStatus::Open);
  on_price_tick(acct, "BTCUSDT", 110.0);
  // The new high of 110 sets the stop to 110 * 0.98 = 107.8.
  EXPECT_DOUBLE_EQ(*ord(id).stop_price, 107.8);
}

TEST_F(Matching, IocLimitNotMarketableIsCancelled) {
  SimOrder o = order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 100.0);
  o.time_in_force = TimeInForce::Ioc;
  // No price yet: it waits for the first tick of its symbol.
  Uuid early = submit_ok(o);
  EXPECT_EQ(ord(early).status, OrderStatus::Open);
  // A tick of another symbol must not decide the order.
  on_price_tick(acct, "ETHUSDT", 1.0);
  EXPECT_EQ(ord(early).status, OrderStatus::Open);
  on_price_tick(acct, "BTCUSDT", 101.0);
  EXPECT_EQ(ord(early).status, OrderStatus::Cancelled);
  EXPECT_EQ(ord(early).version, 1);
  EXPECT_EQ(last_cancel()->cause, CancelCause::ImmediateOrCancel);

  // The same order is entered again under a fresh id. A last price of 101 is now known, so it is
  // cancelled on submission without waiting for a tick.
  o.id = Uuid::v4();
  Uuid at_submit = submit_ok(o);
  EXPECT_EQ(ord(at_submit).status, OrderStatus::Cancelled);
}

TEST_F(Matching, ExitOrderOfClosedPositionIsCancelledOnTrigger) {
  Uuid pos = market("BTCUSDT", Side::Buy, 1, 100);
  SimOrder stop = order("BTCUSDT", Side::Sell, 1, OrderType::Stop, std::nullopt, 90.0);
  stop.position_id = pos;
  Uuid s = submit_ok(stop);
  // Remove the position behind the account's back, as a cloud update could.
  acct.positions.clear();
  // The stop triggers, but its position is gone. Filling it would open a short that nobody asked
  // for, so it is cancelled as a linked order.
  on_price_tick(acct, "BTCUSDT", 89.0);
  EXPECT_EQ(ord(s).status, OrderStatus::Cancelled);
  EXPECT_EQ(ord(s).version, 2);
  EXPECT_EQ(last_cancel()->cause, CancelCause::Linked);
  EXPECT_TRUE(acct.positions.empty());
}

TEST_F(Matching, FundsCheckUsesLeverageAndCashBalance) {
  for (double leverage : {1.0, 2.0}) {
    acct = make_account(150.0, PositionMode::Hedged);
    acct.leverage = leverage;
    // The order needs 2 * 100 = 200. A balance of 150 covers that at leverage 2 (300) but not at
    // 1. The limit order is accepted either way, and the check comes when it would fill.
    Uuid id = submit_ok(order("BTCUSDT", Side::Buy, 2, OrderType::Limit, 100.0));
    on_price_tick(acct, "BTCUSDT", 100.0);
    if (leverage == 1.0) {
      EXPECT_EQ(ord(id).status, OrderStatus::Rejected);
      EXPECT_EQ(ord(id).version, 2);
      EXPECT_EQ(acct.order_events.back().reason, "InsufficientFunds");
      EXPECT_EQ(acct.account_events.back().kind, AccountEventKind::OrderRejected);
    } else {
      EXPECT_EQ(ord(id).status, OrderStatus::Filled);
    }
  }
}

TEST_F(Matching, BuyThatOnlyClosesShortPassesFundsTest) {
  acct = make_account(1000.0, PositionMode::Netted);
  market("BTCUSDT", Side::Sell, 5, 100);
  // Covering 5 at 100 has a value of 500, far above this balance. It must pass because the buy
  // only reduces the short.
  acct.balance = 1.0;
  Uuid cover = submit_ok(order("BTCUSDT", Side::Buy, 5, OrderType::Limit, 100.0));
  EXPECT_EQ(ord(cover).status, OrderStatus::Filled);
  EXPECT_TRUE(acct.positions.empty());
}

TEST_F(Matching, FirstTickOfNewDayStoresOpeningEquityBeforeFills) {
  // One second before UTC day 20000 begins, so the advance of two seconds below crosses midnight.
  clock.set_wall(kit::Clock::Wall{std::chrono::milliseconds{86'400'000LL * 20000 - 1000}});
  Uuid pos = market("BTCUSDT", Side::Buy, 1, 100);
  on_price_tick(acct, "BTCUSDT", 100.0);
  const double day1 = *acct.today_opening_equity;
  SimOrder tp = order("BTCUSDT", Side::Sell, 1, OrderType::Limit, 120.0);
  tp.position_id = pos;
  submit_ok(tp);
  // Zero means that the day has not changed and nothing was stored.
  EXPECT_EQ(roll_opening_equity(acct), 0.0);

  clock.advance(std::chrono::seconds(2));
  // This tick both starts the new day and fills the exit at 120. The mark rises from 100 to 130,
  // so the opening equity gains 30, with the exit's commission not yet taken.
  on_price_tick(acct, "BTCUSDT", 130.0);
  EXPECT_EQ(*acct.opening_equity_day, 20000);
  // Equity marked at 130 with the long still open; the fill at 130 happened after.
  EXPECT_DOUBLE_EQ(*acct.today_opening_equity, day1 + 30.0);
  EXPECT_TRUE(acct.positions.empty());
  clock.advance(std::chrono::hours(24));
  EXPECT_DOUBLE_EQ(roll_opening_equity(acct), acct.equity());
}

TEST_F(Matching, ServerMatchingTickMarksButDoesNotFill) {
  // With client matching off, a tick still updates the last price but leaves fills to the server.
  acct.client_matching = false;
  Uuid id = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 100.0));
  on_price_tick(acct, "BTCUSDT", 90.0);
  EXPECT_EQ(ord(id).status, OrderStatus::Open);
  EXPECT_EQ(acct.last_prices.at("BTCUSDT"), 90.0);
}

TEST_F(Matching, SymbolsAreExactTexts) {
  Uuid id = submit_ok(order("btcusdt", Side::Buy, 1, OrderType::Limit, 100.0));
  on_price_tick(acct, "BTCUSDT", 90.0);
  EXPECT_EQ(ord(id).status, OrderStatus::Open);
  EXPECT_EQ(acct.last_prices.count("btcusdt"), 0u);
  on_price_tick(acct, "btcusdt", 90.0);
  EXPECT_EQ(ord(id).status, OrderStatus::Filled);
}

TEST_F(Matching, OrdersInsertedDirectlyAreMatchedAfterRelink) {
  on_price_tick(acct, "BTCUSDT", 100.0);
  SimOrder o = order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 95.0);
  o.status = OrderStatus::Open;
  // Replace an order in place (same count), as a cloud applier does, then relink.
  Uuid first = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 50.0));
  // The number of orders stays the same, so a changed count cannot reveal the swap. Relinking is
  // what makes the new order visible to matching.
  acct.orders[0] = o;
  link_orders_to_positions(acct);
  on_price_tick(acct, "BTCUSDT", 94.0);
  EXPECT_EQ(acct.orders[0].status, OrderStatus::Filled);
  EXPECT_EQ(acct.find_order(first), nullptr);
}

TEST_F(Matching, ResetKeepsLogsAndCancelsWorkingOrders) {
  market("BTCUSDT", Side::Buy, 1, 100);
  submit_ok(order("BTCUSDT", Side::Sell, 1, OrderType::Limit, 200.0));
  submit_ok(order("BTCUSDT", Side::Sell, 1, OrderType::Stop, std::nullopt, 50.0));
  acct.balance = 5.0;
  std::size_t order_events = acct.order_events.size();
  std::size_t fills = acct.fills.size();
  // The event and fill counts were taken before this call, because the logs survive a reset and
  // only the added entries are checked.
  reset_account(acct);
  EXPECT_EQ(acct.balance, 100000.0);
  EXPECT_EQ(acct.today_opening_equity, 100000.0);
  EXPECT_TRUE(acct.orders.empty());
  EXPECT_TRUE(acct.positions.empty());
  EXPECT_TRUE(acct.closed_trades.empty());
  // Each working order ends with a cancel event, so a mirror of the orders drops it too.
  ASSERT_EQ(acct.order_events.size(), order_events + 2);
  for (std::size_t i = order_events; i < acct.order_events.size(); ++i) {
    EXPECT_EQ(acct.order_events[i].exec_type, ExecType::Cancel);
    EXPECT_EQ(acct.order_events[i].ord_status, OrderStatus::Cancelled);
    EXPECT_EQ(acct.order_events[i].reason, "AccountReset");
  }
  EXPECT_EQ(acct.fills.size(), fills);
  std::size_t resets = std::count_if(acct.account_events.begin(), acct.account_events.end(), [](const AccountEvent& e) {
    return e.kind == AccountEventKind::OrderCancelled && e.cause == CancelCause::AccountReset;
  });
  EXPECT_EQ(resets, 2u);
  on_price_tick(acct, "BTCUSDT", 10.0);  // no stale index entries
}

TEST_F(Matching, DayOrdersExpireWithTheUtcDay) {
  clock.set_wall(std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000 + 23)));
  on_price_tick(acct, "BTCUSDT", 100.0);
  SimOrder day = order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 90.0);
  day.time_in_force = TimeInForce::Day;
  Uuid d = submit_ok(day);
  Uuid g = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 90.0));
  on_price_tick(acct, "BTCUSDT", 99.0);  // same day: still working
  EXPECT_EQ(ord(d).status, OrderStatus::Open);
  // 23:00 plus one hour is exactly 00:00, which already belongs to the next day.
  clock.advance(std::chrono::hours(1));  // past midnight UTC
  on_price_tick(acct, "BTCUSDT", 80.0);  // would have filled both
  EXPECT_EQ(ord(d).status, OrderStatus::Expired);
  // Expiry runs before matching: the day order ends first, and the last event is the fill of the
  // other order.
  EXPECT_EQ(acct.order_events.back().exec_type, ExecType::Fill);
  EXPECT_EQ(ord(g).status, OrderStatus::Filled);
  EXPECT_EQ(std::count_if(acct.order_events.begin(), acct.order_events.end(),
                          [](const OrderEvent& e) { return e.exec_type == ExecType::Expire; }),
            1);
}

TEST_F(Matching, AccountLogKeepsNewest4096) {
  // Each round logs an acceptance and a cancel, so 2100 rounds make 4200 entries, more than the
  // log holds.
  for (int i = 0; i < 2100; ++i) {
    Uuid id = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 1.0));
    cancel_order(acct, id);
  }
  EXPECT_EQ(acct.account_events.size(), kMaxAccountEvents);
  EXPECT_EQ(acct.account_events.back().kind, AccountEventKind::OrderCancelled);
}

}  // namespace
}  // namespace korvane::trading::testing
