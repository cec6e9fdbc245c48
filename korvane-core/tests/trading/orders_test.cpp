/*
 * Checks the life of an order before and around its fill: validation, submission, cancelling,
 * changing, attaching exits and closing a position. submit_order() either returns an id or an
 * error, and the tests compare that answer with what acct keeps, since a refused order is not
 * stored but still leaves a trace in a log. Version numbers and event order are checked too,
 * because they show which changes count as changes of the order. The last tests cover the helpers
 * that parse form text, mode names and settings, without submitting anything.
 */
#include <cmath>
#include <cstdlib>
#include <limits>

#include "korvane-core/tests/trading/sim_fixture.h"

namespace korvane::trading::testing {
namespace {

using Orders = SimTest;
// Comparisons with NaN are false, so a plain test for quantity <= 0 would let it through. The
// cases below make sure that it is refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(Orders, ValidationRefusesBadQuantitiesAndPrices) {
  struct Case {
    OrderType type;
    double qty;
    std::optional<double> limit;
    std::optional<double> stop;
    SimError err;
    std::optional<double> trail = std::nullopt;
    Side side = Side::Buy;
  };
  // Omitted trailing fields keep their defaults, no trail and Side::Buy. The last row sells with a
  // trail of 1.5, which would put the trigger at price * (1 - 1.5), below zero.
  const Case cases[] = {
      {OrderType::Market, 0.0, {}, {}, SimError::InvalidQuantity},
      {OrderType::Market, -1.0, {}, {}, SimError::InvalidQuantity},
      {OrderType::Market, kNaN, {}, {}, SimError::InvalidQuantity},
      {OrderType::Limit, 1.0, {}, {}, SimError::InvalidPrice},
      {OrderType::Limit, 1.0, 0.0, {}, SimError::InvalidPrice},
      {OrderType::Limit, 1.0, kNaN, {}, SimError::InvalidPrice},
      {OrderType::Stop, 1.0, {}, {}, SimError::InvalidPrice},
      {OrderType::Stop, 1.0, {}, 0.0, SimError::InvalidPrice},
      {OrderType::Stop, 1.0, {}, -5.0, SimError::InvalidPrice},
      {OrderType::TakeProfit, 1.0, {}, kNaN, SimError::InvalidPrice},
      {OrderType::StopLimit, 1.0, 100.0, kInf, SimError::InvalidPrice},
      {OrderType::TakeProfitLimit, 1.0, {}, 100.0, SimError::InvalidPrice},
      // A trail that would derive a trigger that is not a positive number.
      {OrderType::TrailingStop, 1.0, {}, {}, SimError::InvalidPrice, kNaN},
      {OrderType::TrailingStop, 1.0, {}, {}, SimError::InvalidPrice, 1.5, Side::Sell},
  };
  for (const Case& c : cases) {
    std::size_t events = acct.order_events.size();
    SimOrder o = order("BTCUSDT", c.side, c.qty, c.type, c.limit, c.stop);
    o.trail_fraction = c.trail;
    auto r = submit_order(acct, std::move(o));
    ASSERT_FALSE(r.has_value()) << order_type_text(c.type);
    EXPECT_EQ(r.error(), c.err) << order_type_text(c.type);
    // A refusal writes exactly one order event, with the error's text as its reason, and stores no
    // order.
    ASSERT_EQ(acct.order_events.size(), events + 1);
    EXPECT_EQ(acct.order_events.back().exec_type, ExecType::Reject);
    EXPECT_EQ(acct.order_events.back().reason, std::string(sim_error_text(c.err)));
  }
  EXPECT_TRUE(acct.orders.empty());
  EXPECT_EQ(count_events(AccountEventKind::OrderRejected), std::size(cases));
}

TEST_F(Orders, MarketWithoutPriceIsRefused) {
  // No tick has given this symbol a price, so a market order has nothing to fill at.
  auto r = submit_order(acct, order("NEWCOIN", Side::Buy, 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), SimError::NoMarketPrice);
  EXPECT_TRUE(acct.orders.empty());
  EXPECT_EQ(acct.order_events.back().ord_status, OrderStatus::Rejected);
}

TEST_F(Orders, MarketOrderForVanishedPositionReportsFailure) {
  Uuid pos = market("BTCUSDT", Side::Buy, 1, 100);
  // close_position() returns the id of the order that did the closing.
  Uuid closer = *close_position(acct, pos);
  EXPECT_EQ(ord(closer).status, OrderStatus::Filled);
  std::size_t order_events = acct.order_events.size();

  SimOrder late = order("BTCUSDT", Side::Sell, 1);
  late.position_id = pos;
  // The exit names a position that no longer exists. Submission fails and the order log stays
  // untouched, but the account log still records a linked cancel.
  auto r = submit_order(acct, late);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), SimError::UnknownOrder);
  EXPECT_EQ(acct.find_order(late.id), nullptr);
  EXPECT_EQ(acct.order_events.size(), order_events);
  EXPECT_EQ(acct.account_events.back().kind, AccountEventKind::OrderCancelled);
  EXPECT_EQ(acct.account_events.back().cause, CancelCause::Linked);
  EXPECT_TRUE(acct.positions.empty());
}

TEST_F(Orders, MarketFillsAtOnceAndRecordsEventsInOrder) {
  Uuid id = market("BTCUSDT", Side::Buy, 2, 100);
  const SimOrder& o = ord(id);
  EXPECT_EQ(o.status, OrderStatus::Filled);
  // The order that opens a position lends it its own id, which later exits use as position_id.
  EXPECT_EQ(o.position_id, id);
  EXPECT_EQ(o.version, 2);
  ASSERT_EQ(acct.order_events.size(), 2u);
  EXPECT_EQ(acct.order_events[0].exec_type, ExecType::New);
  EXPECT_EQ(acct.order_events[0].ord_status, OrderStatus::Pending);
  EXPECT_EQ(acct.order_events[1].exec_type, ExecType::Fill);
  EXPECT_EQ(acct.order_events[1].fill_qty, 2.0);
  std::vector<AccountEventKind> kinds;
  for (const AccountEvent& e : acct.account_events) kinds.push_back(e.kind);
  // The position event comes before the booking of the fill that caused it.
  EXPECT_EQ(kinds, (std::vector<AccountEventKind>{AccountEventKind::OrderAccepted, AccountEventKind::PositionOpened,
                                                  AccountEventKind::FillBooked}));
  // The fee is 2 * 100 * 0.001 = 0.2.
  EXPECT_NEAR(acct.balance, 100000.0 - 0.2, 1e-9);
}

TEST_F(Orders, MarketOverBuyingPowerIsRefused) {
  acct = make_account(100.0, PositionMode::Hedged);
  acct.last_prices["BTCUSDT"] = 100.0;
  // The order needs 200 against a balance of 100. A market order is checked on submission and not
  // stored, unlike a resting order, which stays in acct as Rejected.
  auto r = submit_order(acct, order("BTCUSDT", Side::Buy, 2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), SimError::InsufficientFunds);
  EXPECT_TRUE(acct.orders.empty());
}

TEST_F(Orders, ServerMatchingEntersMarketOpenWithProvisionalPosition) {
  acct.client_matching = false;
  acct.last_prices["BTCUSDT"] = 100.0;
  // The order waits for the server's fill. Until then a placeholder position with version 0 stands
  // in, with no fill, no commission and no change of balance.
  Uuid id = submit_ok(order("BTCUSDT", Side::Buy, 1));
  EXPECT_EQ(ord(id).status, OrderStatus::Open);
  ASSERT_EQ(acct.positions.size(), 1u);
  EXPECT_EQ(acct.positions[0].id, id);
  EXPECT_EQ(acct.positions[0].version, 0);
  EXPECT_EQ(acct.positions[0].commission, 0.0);
  EXPECT_TRUE(acct.fills.empty());
  EXPECT_EQ(acct.balance, 100000.0);
}

TEST_F(Orders, FillOrKillNeedsMarketablePrice) {
  acct.last_prices["BTCUSDT"] = 101.0;
  SimOrder o = order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 100.0);
  o.time_in_force = TimeInForce::Fok;
  // The buy limit of 100 cannot fill at 101. Submission itself succeeds, and the order is stored
  // as Cancelled.
  Uuid killed = submit_ok(o);
  EXPECT_EQ(ord(killed).status, OrderStatus::Cancelled);
  EXPECT_EQ(last_cancel()->cause, CancelCause::FillOrKill);

  acct.last_prices["BTCUSDT"] = 100.0;
  // A second submission needs its own id, since the killed order is still in the account.
  o.id = Uuid::v4();
  Uuid filled = submit_ok(o);
  EXPECT_EQ(ord(filled).status, OrderStatus::Filled);
}

TEST_F(Orders, CancelAndCancelAll) {
  Uuid a = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 10.0));
  Uuid b = submit_ok(order("ETHUSDT", Side::Buy, 1, OrderType::Limit, 10.0));
  Uuid c = submit_ok(order("ETHUSDT", Side::Sell, 1, OrderType::Limit, 1000.0));
  EXPECT_TRUE(cancel_order(acct, a));
  // Cancelling a finished or unknown order returns false and changes nothing, so the version read
  // below is 2 and not 3.
  EXPECT_FALSE(cancel_order(acct, a));
  EXPECT_FALSE(cancel_order(acct, Uuid::v4()));
  EXPECT_EQ(ord(a).version, 2);
  EXPECT_EQ(acct.order_events.back().reason, "UserRequested");

  std::size_t n_events = acct.order_events.size();
  // The count covers working orders only, here b and c, and their cancels are logged in the order
  // in which they were entered.
  EXPECT_EQ(cancel_all_orders(acct), 2u);
  ASSERT_EQ(acct.order_events.size(), n_events + 2);
  EXPECT_EQ(acct.order_events[n_events].order_id, b);
  EXPECT_EQ(acct.order_events[n_events + 1].order_id, c);
  EXPECT_EQ(acct.account_events.back().order_id, c);
  EXPECT_EQ(cancel_all_orders(acct), 0u);
}

TEST_F(Orders, ModifyQuantityOnlyWhileUnfilled) {
  Uuid id = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 10.0));
  EXPECT_TRUE(modify_order_quantity(acct, id, 3.0));
  EXPECT_EQ(ord(id).quantity, 3.0);
  EXPECT_EQ(ord(id).version, 2);
  EXPECT_EQ(acct.order_events.back().exec_type, ExecType::Modify);
  EXPECT_FALSE(modify_order_quantity(acct, id, 0.0));
  EXPECT_FALSE(modify_order_quantity(acct, id, kNaN));
  // The partial fill is set by hand to reach this state without a price. From here on the quantity
  // is fixed.
  acct.orders[0].status = OrderStatus::PartiallyFilled;
  acct.orders[0].filled_qty = 1.0;
  EXPECT_FALSE(modify_order_quantity(acct, id, 5.0));
  EXPECT_EQ(ord(id).quantity, 3.0);
}

TEST_F(Orders, ModifyPriceByType) {
  Uuid sl = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::StopLimit, 95.0, 100.0));
  // For a stop-limit the new price is the trigger. The limit moves by the same amount, from 95 to
  // 105, so the gap of 5 is kept.
  EXPECT_TRUE(modify_order_price(acct, sl, 110.0));
  EXPECT_EQ(ord(sl).stop_price, 110.0);
  EXPECT_EQ(ord(sl).price, 105.0);

  Uuid lim = submit_ok(order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 50.0));
  EXPECT_TRUE(modify_order_price(acct, lim, 60.0));
  EXPECT_EQ(ord(lim).price, 60.0);
  EXPECT_FALSE(modify_order_price(acct, lim, -1.0));
  EXPECT_FALSE(modify_order_price(acct, lim, kInf));
  EXPECT_FALSE(modify_order_price(acct, Uuid::v4(), 60.0));

  SimOrder trail = order("BTCUSDT", Side::Sell, 1, OrderType::TrailingStop);
  trail.trail_fraction = 0.05;
  // An extreme is set beforehand so that the test can see the price change clear it. The trail
  // then starts afresh from the given stop.
  trail.trail_extreme = 120.0;
  Uuid tr = submit_ok(trail);
  EXPECT_TRUE(modify_order_price(acct, tr, 90.0));
  EXPECT_EQ(ord(tr).stop_price, 90.0);
  EXPECT_FALSE(ord(tr).trail_extreme);
}

TEST_F(Orders, AttachBracketSkipsZeroPriceAndUnknownParent) {
  EXPECT_EQ(attach_bracket(acct, Uuid::v4(), true, 1, true, 1).error(), SimError::UnknownOrder);
  Uuid parent = submit_ok(order("BTCUSDT", Side::Buy, 2, OrderType::Limit, 100.0));
  // A price of zero means that no child is wanted, even with its flag set. The stop is then alone
  // and has no sibling to cancel.
  auto ids = attach_bracket(acct, parent, true, 0.0, true, 90.0);
  ASSERT_TRUE(ids);
  EXPECT_FALSE(ids->take_profit);
  ASSERT_TRUE(ids->stop_loss);
  const SimOrder& stop = ord(*ids->stop_loss);
  EXPECT_TRUE(stop.oco_ids.empty());
  // The child takes the parent's full quantity and the opposite side, and it waits because the
  // parent has not filled.
  EXPECT_EQ(stop.side, Side::Sell);
  EXPECT_EQ(stop.quantity, 2.0);
  EXPECT_EQ(stop.status, OrderStatus::Pending);
  EXPECT_FALSE(stop.active);

  // A price that is not a number is refused, not taken for "no child".
  auto bad = attach_bracket(acct, parent, true, kNaN, true, 90.0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), SimError::InvalidPrice);
}

TEST_F(Orders, ClosePositionUsesCurrentPriceWhenNoLastPrice) {
  Uuid pos = market("BTCUSDT", Side::Buy, 1, 40);
  // With the last price gone, closing has to fall back on the position's own current_price of 50.
  acct.last_prices.clear();
  acct.positions[0].current_price = 50.0;
  auto r = close_position(acct, pos);
  ASSERT_TRUE(r);
  EXPECT_EQ(ord(*r).avg_fill_price, 50.0);
  EXPECT_TRUE(acct.positions.empty());
  // The position is gone after the first close, so a second one finds nothing.
  EXPECT_EQ(close_position(acct, pos).error(), SimError::UnknownOrder);
}

TEST_F(Orders, BuildOrderFromForm) {
  OrderFormFields f;
  f.quantity = 2.0;
  f.order_type = OrderType::Limit;
  // Spaces around the number are ignored.
  f.price_text = "  101.5 ";
  auto o = build_order_from_form(f, Side::Buy, "BTCUSDT", false, 0.0);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->price, 101.5);

  f.price_text = "abc";
  EXPECT_FALSE(build_order_from_form(f, Side::Buy, "BTCUSDT", false, 99.0));
  // With the flag set, the price passed in is used and the unreadable text does not matter.
  EXPECT_EQ(build_order_from_form(f, Side::Buy, "BTCUSDT", true, 99.0)->price, 99.0);

  f.order_type = OrderType::StopLimit;
  // Exponents and a leading plus sign are accepted as numbers.
  f.price_text = "1e2";
  f.stop_text = "+95";
  o = build_order_from_form(f, Side::Sell, "BTCUSDT", false, 0.0);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->price, 100.0);
  EXPECT_EQ(o->stop_price, 95.0);

  f.order_type = OrderType::TrailingStop;
  // A negative trail is raised to zero instead of being refused.
  f.trail_percent = -3.0;
  f.time_in_force = TimeInForce::Ioc;
  o = build_order_from_form(f, Side::Sell, "BTCUSDT", false, 0.0);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->trail_fraction, 0.0);
  EXPECT_EQ(o->time_in_force, TimeInForce::Ioc);
  // The stop text from the earlier case is still in the form, but a trailing stop does not read
  // it.
  EXPECT_FALSE(o->stop_price);

  // A quantity of zero yields no order at all.
  f.quantity = 0.0;
  EXPECT_FALSE(build_order_from_form(f, Side::Sell, "BTCUSDT", false, 0.0));
}

TEST(OrderHelpers, PipSizeAndHalfSpread) {
  struct Case {
    const char* symbol;
    double pip;
    double half_at_200;
  };
  // Symbols match in either case. XAU/JPY gets 0.01 and not the 0.1 of XAU/USD, so the yen rule
  // comes before the metal rule. The pairs use half a pip as half spread, while AAPL at 200 gets
  // 0.01, which is its whole pip.
  const Case cases[] = {
      {"AAPL", 0.01, 0.01},       {"usd/jpy", 0.01, 0.005},     {"XAU/USD", 0.1, 0.05},   {"xpd/usd", 0.1, 0.05},
      {"BRENT/USD", 0.01, 0.005}, {"EUR/USD", 0.0001, 0.00005}, {"XAU/JPY", 0.01, 0.005},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pip_size(c.symbol), c.pip) << c.symbol;
    EXPECT_DOUBLE_EQ(quote_half_spread(c.symbol, 200.0), c.half_at_200) << c.symbol;
  }
  // Without a price there is no spread, even for a pair whose half spread otherwise follows from
  // its pip.
  EXPECT_EQ(quote_half_spread("EUR/USD", 0.0), 0.0);
}

TEST(OrderHelpers, TextsAndModes) {
  EXPECT_EQ(parse_position_mode("  Hedged "), PositionMode::Hedged);
  EXPECT_EQ(parse_position_mode("NETTED"), PositionMode::Netted);
  // Spaces and case are ignored, but the whole word must match.
  EXPECT_FALSE(parse_position_mode("hedge"));
  EXPECT_FALSE(parse_position_mode(""));
  for (const char* on : {"1", " TRUE ", "On", "yes"}) EXPECT_TRUE(server_matching_requested(on)) << on;
  // Only the listed words switch it on. Another number or a word that merely begins alike counts
  // as off.
  for (const char* off : {"2", "off", "", "truth"}) EXPECT_FALSE(server_matching_requested(off)) << off;

  // Starting one below the maximum, the first bump reaches it and the second must stay there,
  // since signed overflow is undefined.
  std::int64_t v = std::numeric_limits<std::int64_t>::max() - 1;
  bump_version(v);
  bump_version(v);
  EXPECT_EQ(v, std::numeric_limits<std::int64_t>::max());
}

// The environment belongs to the whole process, so the variable is removed again before the
// defaults are checked, and later tests do not inherit it.
TEST(OrderHelpers, NewPaperAccountReadsServerMatchingVariable) {
  ::setenv("KORVANE_SERVER_MATCHING", " TRUE ", 1);
  EXPECT_FALSE(new_paper_account(100000.0).client_matching);
  ::setenv("KORVANE_SERVER_MATCHING", "off", 1);
  EXPECT_TRUE(new_paper_account(100000.0).client_matching);
  ::unsetenv("KORVANE_SERVER_MATCHING");
  SimAccount a = new_paper_account(5000.0);
  // With the variable unset the client does the matching, as it does for "off".
  EXPECT_TRUE(a.client_matching);
  EXPECT_EQ(a.balance, 5000.0);
  EXPECT_EQ(a.position_mode, PositionMode::Hedged);
  EXPECT_EQ(a.commission_taker, 0.001);
}

}  // namespace
}  // namespace korvane::trading::testing
