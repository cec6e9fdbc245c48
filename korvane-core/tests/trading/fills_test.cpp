/*
 * Checks what a fill does to a simulated account: positions, closed trades, commissions, balance
 * and event logs. Orders go into acct through submit_ok() or market(), resting ones are filled by
 * on_price_tick(), and some tests call apply_fill() directly to choose the exact price and size.
 * The bracket tests follow linked orders, where filling or cancelling one changes the others, so
 * they read the live order back from acct by id after each step. Position mode decides whether an
 * opposite order closes, flips or opens a position, which is why tests of netted behaviour rebuild
 * acct before they trade.
 */
#include "korvane-core/tests/trading/sim_fixture.h"

namespace korvane::trading::testing {
namespace {

using Fills = SimTest;

// At a taker rate of 0.001 the buy costs 0.1 and the sell 0.11. The gross profit is 10, so the net
// is 10 - 0.21 = 9.79, and the balance must grow by that same amount.
TEST_F(Fills, RoundTripInNettedModeBooksCommissionsAndClosedTrade) {
  acct = make_account(10000.0, PositionMode::Netted);
  market("BTCUSDT", Side::Buy, 1, 100);
  clock.advance(std::chrono::seconds(90));
  market("BTCUSDT", Side::Sell, 1, 110);

  EXPECT_TRUE(acct.positions.empty());
  EXPECT_NEAR(acct.balance, 10000.0 + 9.79, 1e-9);
  ASSERT_EQ(acct.closed_trades.size(), 1u);
  const ClosedTrade& t = acct.closed_trades[0];
  EXPECT_DOUBLE_EQ(t.pnl, 10.0);
  EXPECT_NEAR(t.commission, 0.21, 1e-12);
  EXPECT_NEAR(t.net_pnl, 9.79, 1e-12);
  EXPECT_DOUBLE_EQ(t.pnl_pct, 10.0);
  EXPECT_EQ(t.duration_ms, 90000);
  EXPECT_EQ(t.side, Side::Buy);
  ASSERT_EQ(acct.fills.size(), 2u);
  EXPECT_NEAR(acct.fills[0].commission, 0.1, 1e-12);
  // An opening fill has no realized profit at all, which is distinct from a profit of zero.
  EXPECT_FALSE(acct.fills[0].realized_pnl.has_value());
  EXPECT_NEAR(acct.fills[1].commission, 0.11, 1e-12);
  EXPECT_EQ(acct.fills[1].realized_pnl, 10.0);
  EXPECT_TRUE(acct.fills[1].reducing);
  EXPECT_EQ(count_events(AccountEventKind::PositionClosed), 1u);
}

TEST_F(Fills, NettedSellLargerThanLongFlipsToShort) {
  acct = make_account(10000.0, PositionMode::Netted);
  market("BTCUSDT", Side::Buy, 1, 100);
  // Of the 3 sold, 1 closes the long at a loss of 10 and the other 2 open a short at 90. The new
  // position takes the id of the sell order.
  Uuid sell = market("BTCUSDT", Side::Sell, 3, 90);

  ASSERT_EQ(acct.closed_trades.size(), 1u);
  EXPECT_DOUBLE_EQ(acct.closed_trades[0].pnl, -10.0);
  ASSERT_EQ(acct.positions.size(), 1u);
  const SimPosition& p = acct.positions[0];
  EXPECT_EQ(p.id, sell);
  EXPECT_EQ(p.side, Side::Sell);
  EXPECT_DOUBLE_EQ(p.quantity, 2.0);
  EXPECT_DOUBLE_EQ(p.entry_price, 90.0);
  // The fee of the flipping sell is not carried into the position that its excess opens.
  EXPECT_DOUBLE_EQ(p.commission, 0.0);
}

// In hedged mode an opposite order without a position_id is no exit, so the long and the short
// stand side by side.
TEST_F(Fills, HedgedUnlinkedSellOpensSecondPosition) {
  Uuid buy = market("BTCUSDT", Side::Buy, 1, 100);
  Uuid sell = market("BTCUSDT", Side::Sell, 1, 100);
  ASSERT_EQ(acct.positions.size(), 2u);
  EXPECT_EQ(acct.positions[0].id, buy);
  EXPECT_EQ(acct.positions[1].id, sell);
  EXPECT_EQ(acct.positions[1].side, Side::Sell);
  EXPECT_TRUE(acct.closed_trades.empty());
}

TEST_F(Fills, HedgedOversizedExitOpensExcessOnFillSide) {
  Uuid buy = market("BTCUSDT", Side::Buy, 1, 100);
  SimOrder exit = order("BTCUSDT", Side::Sell, 3);
  // Naming the position turns the sell into an exit. It closes the long of 1, and the excess of 2
  // opens a short even though the account is hedged.
  exit.position_id = buy;
  Uuid sell = submit_ok(exit);

  ASSERT_EQ(acct.closed_trades.size(), 1u);
  ASSERT_EQ(acct.positions.size(), 1u);
  EXPECT_EQ(acct.positions[0].id, sell);
  EXPECT_EQ(acct.positions[0].side, Side::Sell);
  EXPECT_DOUBLE_EQ(acct.positions[0].quantity, 2.0);
}

TEST_F(Fills, AddingToPositionAveragesEntryWithoutEvent) {
  market("BTCUSDT", Side::Buy, 1, 100);
  SimOrder add = order("BTCUSDT", Side::Buy, 1);
  add.position_id = acct.positions[0].id;
  // The add fills at this price, so the average entry becomes (100 + 110) / 2 = 105.
  acct.last_prices["BTCUSDT"] = 110;
  std::size_t events = acct.account_events.size();
  submit_ok(add);

  ASSERT_EQ(acct.positions.size(), 1u);
  EXPECT_DOUBLE_EQ(acct.positions[0].quantity, 2.0);
  EXPECT_DOUBLE_EQ(acct.positions[0].entry_price, 105.0);
  EXPECT_EQ(acct.positions[0].version, 2);
  EXPECT_DOUBLE_EQ(acct.positions[0].realized_pnl, 0.0);
  // Accepted and FillBooked only: adding writes no position event.
  EXPECT_EQ(acct.account_events.size(), events + 2);
}

TEST_F(Fills, FlatFeeOnceVersusPerSide) {
  for (bool once : {true, false}) {
    acct = make_account(10000.0, PositionMode::Hedged);
    // With the proportional rate at zero, the recorded commission can come only from the flat fee.
    acct.commission_taker = 0.0;
    acct.flat_fees["crypto"] = FlatFee{2.0, once};
    Uuid open = market("ETHUSDT", Side::Buy, 1, 100);
    SimOrder close = order("ETHUSDT", Side::Sell, 1);
    close.position_id = open;
    submit_ok(close);
    ASSERT_EQ(acct.fills.size(), 2u);
    EXPECT_DOUBLE_EQ(acct.fills[0].commission, 2.0) << once;
    // A fee charged once is taken on the opening fill, giving 2 and then 0. Charged per side it
    // gives 2 and 2.
    EXPECT_DOUBLE_EQ(acct.fills[1].commission, once ? 0.0 : 2.0) << once;
  }
}

TEST_F(Fills, UnclassifiedSymbolUsesUnknownFee) {
  acct.commission_taker = 0.0;
  acct.flat_fees["unknown"] = FlatFee{1.5, false};
  // The different stock fee shows which entry was used: 1.5 proves the symbol was not taken for a
  // stock.
  acct.flat_fees["stock"] = FlatFee{9.0, false};
  EXPECT_EQ(flat_fee_key("BRK.B"), "unknown");
  market("BRK.B", Side::Buy, 1, 100);
  EXPECT_DOUBLE_EQ(acct.fills.back().commission, 1.5);
}

TEST_F(Fills, NearlyCompleteFillCountsAsFilled) {
  SimOrder o = order("BTCUSDT", Side::Buy, 0.3);
  // The fill leaves about 1e-11 of 0.3 open. Such a rounding remainder must not keep the order
  // working.
  apply_fill(acct, o, 100.0, 0.29999999999, true);
  EXPECT_EQ(o.status, OrderStatus::Filled);
  SimOrder tiny = order("BTCUSDT", Side::Buy, 1);
  // A fill as small as 1e-10 is ignored: status and version stay as they were.
  apply_fill(acct, tiny, 100.0, 1e-10, true);
  EXPECT_EQ(tiny.status, OrderStatus::Pending);
  EXPECT_EQ(tiny.version, 1);
}

// Fixture for an entry with two exit children. The children wait inactive until the entry fills,
// then point at the position it opened or joined, and the end of one exit or of the position
// cancels the rest.
class Brackets : public SimTest {
 protected:
  // A limit entry at 100 with a take-profit at 110 and a stop at 90, entered in order.
  BracketOrders enter(double entry_limit = 100.0) {
    SimOrder entry = order("BTCUSDT", Side::Buy, 1, OrderType::Limit, entry_limit);
    BracketOrders b = make_bracket_orders(entry, 110.0, 90.0);
    submit_ok(b.entry);
    submit_ok(b.take_profit);
    submit_ok(b.stop_loss);
    // The returned orders are the ones built before submission, so callers use their ids and read
    // current state through ord().
    return b;
  }
};

TEST_F(Brackets, ChildrenWaitForParentThenTakeProfitCancelsStop) {
  // A price above the limit of 100 keeps the entry resting, which lets the test see the children
  // before their parent fills.
  on_price_tick(acct, "BTCUSDT", 105);
  BracketOrders b = enter();
  EXPECT_EQ(ord(b.take_profit.id).status, OrderStatus::Pending);
  EXPECT_FALSE(ord(b.take_profit.id).active);

  on_price_tick(acct, "BTCUSDT", 100);
  EXPECT_EQ(ord(b.entry.id).status, OrderStatus::Filled);
  EXPECT_TRUE(ord(b.take_profit.id).active);
  EXPECT_EQ(ord(b.take_profit.id).status, OrderStatus::Open);
  EXPECT_EQ(ord(b.stop_loss.id).position_id, b.entry.id);

  on_price_tick(acct, "BTCUSDT", 111);
  EXPECT_EQ(ord(b.take_profit.id).status, OrderStatus::Filled);
  // The take-profit closed the whole position, so the stop goes as an orphan of it.
  EXPECT_EQ(ord(b.stop_loss.id).status, OrderStatus::Cancelled);
  auto sl_cancel = std::find_if(acct.order_events.begin(), acct.order_events.end(), [&](const OrderEvent& e) {
    return e.order_id == b.stop_loss.id && e.exec_type == ExecType::Cancel;
  });
  ASSERT_NE(sl_cancel, acct.order_events.end());
  EXPECT_EQ(sl_cancel->reason, "OrphanedBracket");
  EXPECT_TRUE(acct.positions.empty());
  ASSERT_EQ(acct.closed_trades.size(), 1u);
  // The filled limit entry is linked too, but its price is no take-profit.
  EXPECT_EQ(acct.closed_trades[0].tp_price, 110.0);
  EXPECT_EQ(acct.closed_trades[0].sl_price, 90.0);
}

TEST_F(Brackets, PositionClosedElsewhereOrphansBothChildren) {
  // The market is already at the limit, so the entry fills on submission and the children arrive
  // after their parent is done.
  on_price_tick(acct, "BTCUSDT", 100);
  BracketOrders b = enter();
  ASSERT_EQ(ord(b.entry.id).status, OrderStatus::Filled);
  ASSERT_TRUE(close_position(acct, b.entry.id).has_value());
  EXPECT_EQ(ord(b.take_profit.id).status, OrderStatus::Cancelled);
  EXPECT_EQ(ord(b.stop_loss.id).status, OrderStatus::Cancelled);
  std::size_t orphaned = std::count_if(acct.order_events.begin(), acct.order_events.end(),
                                       [](const OrderEvent& e) { return e.reason == "OrphanedBracket"; });
  // Exactly two events means each child was cancelled once, and for this reason.
  EXPECT_EQ(orphaned, 2u);
}

TEST_F(Brackets, ChildrenOfFilledMarketEntryProtectTheLongInHedgedMode) {
  Uuid entry = market("BTCUSDT", Side::Buy, 1, 100);
  // The parent has already filled, so the children must be active at once and carry its position.
  // Without that link a hedged sell at 110 would open a short.
  auto ids = attach_bracket(acct, entry, true, 110.0, true, 90.0);
  ASSERT_TRUE(ids.has_value());
  const SimOrder& tp = ord(*ids->take_profit);
  EXPECT_TRUE(tp.active);
  EXPECT_EQ(tp.status, OrderStatus::Open);
  EXPECT_EQ(tp.position_id, entry);
  EXPECT_EQ(tp.oco_ids, std::vector<Uuid>{*ids->stop_loss});

  on_price_tick(acct, "BTCUSDT", 110);
  EXPECT_TRUE(acct.positions.empty()) << "take-profit must close the long, not open a short";
  ASSERT_EQ(acct.closed_trades.size(), 1u);
  EXPECT_DOUBLE_EQ(acct.closed_trades[0].pnl, 10.0);
  EXPECT_EQ(ord(*ids->stop_loss).status, OrderStatus::Cancelled);
}

TEST_F(Brackets, ChildrenOfEntryThatJoinedPositionExitThatPosition) {
  Uuid pos = market("BTCUSDT", Side::Buy, 1, 105);
  SimOrder add = order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 100.0);
  add.position_id = pos;
  BracketOrders b = make_bracket_orders(add, 110.0, 90.0);
  submit_ok(b.entry);
  submit_ok(b.take_profit);
  submit_ok(b.stop_loss);
  on_price_tick(acct, "BTCUSDT", 100.0);
  ASSERT_EQ(acct.positions.size(), 1u);
  EXPECT_DOUBLE_EQ(acct.positions[0].quantity, 2.0);
  // The entry joined an existing position, so the children must point at that position and not at
  // the entry's own id.
  EXPECT_EQ(ord(b.take_profit.id).position_id, pos);

  on_price_tick(acct, "BTCUSDT", 110.0);
  EXPECT_EQ(ord(b.take_profit.id).status, OrderStatus::Filled);
  EXPECT_EQ(ord(b.stop_loss.id).status, OrderStatus::Cancelled);
  // The exit sells 1 of 2 and the position stays open. The stop therefore goes as a sibling of the
  // take-profit, not as an orphan.
  EXPECT_EQ(acct.order_events.back().reason, "OcoSibling");
  ASSERT_EQ(acct.positions.size(), 1u);
  EXPECT_DOUBLE_EQ(acct.positions[0].quantity, 1.0);
}

TEST_F(Brackets, PartlyFilledEntryIsNoOcoSiblingOfItsExits) {
  // Both modes run because netted accounts also link orders on one position by themselves, and
  // that linking must leave the entry out.
  for (PositionMode mode : {PositionMode::Hedged, PositionMode::Netted}) {
    acct = make_account(100000.0, mode);
    on_price_tick(acct, "BTCUSDT", 100);
    BracketOrders b = make_bracket_orders(order("BTCUSDT", Side::Buy, 2, OrderType::Limit, 90.0), 110.0, 80.0);
    submit_ok(b.entry);
    submit_ok(b.take_profit);
    submit_ok(b.stop_loss);
    apply_fill(acct, *acct.find_order(b.entry.id), 90, 1, false);
    auto extra = attach_bracket(acct, b.entry.id, true, 120.0, false, 0.0);
    ASSERT_TRUE(extra.has_value());
    ASSERT_TRUE(extra->take_profit.has_value());
    EXPECT_TRUE(ord(b.entry.id).oco_ids.empty());
    EXPECT_EQ(std::count(ord(*extra->take_profit).oco_ids.begin(), ord(*extra->take_profit).oco_ids.end(), b.entry.id),
              0);

    // If the entry were a sibling of its exits, completing it here would cancel the take-profits
    // that protect the position.
    apply_fill(acct, *acct.find_order(b.entry.id), 89, 1, false);
    EXPECT_EQ(ord(b.entry.id).status, OrderStatus::Filled);
    EXPECT_EQ(ord(*extra->take_profit).status, OrderStatus::Open) << static_cast<int>(mode);
    ASSERT_EQ(acct.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(acct.positions[0].quantity, 2.0);

    // An exit that fills first (without closing the position) leaves the rest of the entry working.
    acct = make_account(100000.0, mode);
    on_price_tick(acct, "BTCUSDT", 100);
    Uuid entry = submit_ok(order("BTCUSDT", Side::Buy, 3, OrderType::Limit, 90.0));
    apply_fill(acct, *acct.find_order(entry), 90, 2, false);
    SimOrder exit = order("BTCUSDT", Side::Sell, 1, OrderType::Limit, 130.0);
    exit.position_id = entry;
    Uuid exit_id = submit_ok(exit);
    // Selling 1 of the 2 bought leaves the position open, so the last 1 of the entry must keep
    // working.
    apply_fill(acct, *acct.find_order(exit_id), 130, 1, false);
    EXPECT_EQ(ord(entry).status, OrderStatus::PartiallyFilled) << static_cast<int>(mode);
  }
}

TEST_F(Brackets, ChildOfCancelledParentIsEnteredCancelled) {
  on_price_tick(acct, "BTCUSDT", 105);
  SimOrder entry = order("BTCUSDT", Side::Buy, 1, OrderType::Limit, 100.0);
  BracketOrders b = make_bracket_orders(entry, 110.0, 90.0);
  submit_ok(b.entry);
  ASSERT_TRUE(cancel_order(acct, b.entry.id));
  // The parent can no longer fill, so a child left Pending would wait for ever. It is stored as
  // Cancelled instead.
  submit_ok(b.take_profit);
  EXPECT_EQ(ord(b.take_profit.id).status, OrderStatus::Cancelled);
  EXPECT_EQ(last_cancel()->cause, CancelCause::Linked);
}

TEST_F(Fills, NettedLinkMakesExitOrdersOneCancelsOther) {
  acct = make_account(10000.0, PositionMode::Netted);
  Uuid pos = market("BTCUSDT", Side::Buy, 2, 100);
  // Neither order names a position or a sibling. In netted mode the account links both to the long
  // and to each other when they are entered.
  Uuid a = submit_ok(order("BTCUSDT", Side::Sell, 1, OrderType::Limit, 120.0));
  Uuid b = submit_ok(order("BTCUSDT", Side::Sell, 1, OrderType::Stop, std::nullopt, 80.0));
  EXPECT_EQ(ord(a).position_id, pos);
  EXPECT_EQ(ord(b).position_id, pos);
  EXPECT_EQ(ord(a).oco_ids, std::vector<Uuid>{b});
  EXPECT_EQ(ord(b).oco_ids, std::vector<Uuid>{a});
  // The tick at 79 triggers the stop at 80, which sells 1 of 2. The position survives, so only the
  // sibling link can cancel the other order.
  on_price_tick(acct, "BTCUSDT", 79);
  EXPECT_EQ(ord(b).status, OrderStatus::Filled);
  EXPECT_EQ(ord(a).status, OrderStatus::Cancelled);
  EXPECT_EQ(acct.order_events.back().reason, "OcoSibling");
  ASSERT_EQ(acct.positions.size(), 1u);
  EXPECT_DOUBLE_EQ(acct.positions[0].quantity, 1.0);
}

}  // namespace
}  // namespace korvane::trading::testing
