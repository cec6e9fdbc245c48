// Realtime rows of the paper account: echoes and stale versions change nothing, real changes
// land with what only this client knows kept, ended orders and closed positions stay gone,
// and rows of the user's other accounts are ignored.
#include "korvane-app/app/realtime_trading.h"

#include "korvane-app/app/cloud_trading.h"
#include "korvane-app/cloud_sync/trading_rows.h"
#include "korvane-app/tests/app/app_fixture.h"

namespace korvane::app::testing {
namespace {

using trading::OrderStatus;

const kit::Uuid kRtAccount = *kit::Uuid::parse("11111111-2222-4333-8444-555555555555");
const kit::Uuid kRtOtherAccount = *kit::Uuid::parse("99999999-2222-4333-8444-555555555555");
constexpr const char* kRtUser = "0f0e0d0c-0b0a-4998-8776-655443322110";

class RealtimeTrading : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
    app_->account.cloud_trading.active_account_id = kRtAccount;
  }
  trading::SimAccount& account() { return app_->paper.account; }
  CloudTradingState& ct() { return app_->account.cloud_trading; }

  static trading::SimOrder order(const kit::Uuid& id, std::int64_t version, OrderStatus status = OrderStatus::Open) {
    trading::SimOrder o;
    o.id = id;
    o.symbol = "BTCUSDT";
    o.order_type = trading::OrderType::Limit;
    o.status = status;
    o.quantity = 2;
    o.price = 100;
    o.created_at = 1'700'000'000'000;
    o.version = version;
    return o;
  }
  static kit::JsonValue order_row(const trading::SimOrder& o, const kit::Uuid& account = kRtAccount) {
    kit::JsonValue row = *cloud_sync::order_row(o, {account, kRtUser});
    row.set("created_at", cloud_sync::row_time(o.created_at));  // the server's column default
    return row;
  }
  static trading::SimPosition position(const kit::Uuid& id, std::int64_t version, double qty, double price) {
    trading::SimPosition p;
    p.id = id;
    p.symbol = "ETHUSDT";
    p.quantity = qty;
    p.entry_price = 10;
    p.current_price = price;
    p.opened_at = 1'700'000'000'000;
    p.version = version;
    return p;
  }
  static kit::JsonValue position_row(const trading::SimPosition& p) {
    return *cloud_sync::position_row(p, {kRtAccount, kRtUser});
  }
  static kit::JsonValue trade_row(const kit::Uuid& id, std::int64_t exit_time) {
    trading::ClosedTrade t;
    t.id = id;
    t.symbol = "BTCUSDT";
    t.quantity = 1;
    t.entry_price = 1;
    t.exit_price = 2;
    t.entry_time = exit_time - 1000;
    t.exit_time = exit_time;
    t.duration_ms = 1000;
    return *cloud_sync::closed_trade_row(t, {kRtAccount, kRtUser});
  }
};

TEST_F(RealtimeTrading, WorkingOrdersApplyByVersionKeepLocalStateAndIgnoreEchoes) {
  const kit::Uuid id = kit::Uuid::v4();
  // Another client's new order arrives.
  apply_remote_order(*app_, order_row(order(id, 1)));
  ASSERT_EQ(account().orders.size(), 1u);
  EXPECT_TRUE(ct().mirrors.orders.holds(id));

  // Local state the rows never carry.
  auto& local = account().orders[0];
  local.oco_ids = {kit::Uuid::v4()};
  local.note = "scalp";
  local.trail_extreme = 123.0;
  local.position_id = kit::Uuid::v4();
  const auto kept = local;

  // Same version: stale or an echo, nothing changes.
  auto same = order(id, 1);
  same.quantity = 9;
  apply_remote_order(*app_, order_row(same));
  EXPECT_EQ(account().orders[0].quantity, 2);

  // Newer version: replaced in place, local-only state carried over.
  auto newer = order(id, 2, OrderStatus::PartiallyFilled);
  newer.filled_qty = 1;
  apply_remote_order(*app_, order_row(newer));
  ASSERT_EQ(account().orders.size(), 1u);
  const auto& now = account().orders[0];
  EXPECT_EQ(now.status, OrderStatus::PartiallyFilled);
  EXPECT_EQ(now.version, 2);
  EXPECT_EQ(now.oco_ids, kept.oco_ids);
  EXPECT_EQ(now.note, "scalp");
  EXPECT_EQ(now.trail_extreme, 123.0);
  EXPECT_EQ(now.position_id, kept.position_id);

  // The echo of this client's own last push, after the local order moved on: left alone.
  account().orders[0].version = 1;  // an older local copy, so only the echo rule can stop it
  account().orders[0].quantity = 5;
  apply_remote_order(*app_, order_row(newer));
  EXPECT_EQ(account().orders[0].quantity, 5);
}

TEST_F(RealtimeTrading, TerminalOrdersLeaveAndLateWorkingRowsDoNotBringThemBack) {
  const kit::Uuid filled = kit::Uuid::v4();
  const kit::Uuid rejected = kit::Uuid::v4();
  account().orders = {order(filled, 1), order(rejected, 1)};
  ct().mirrors.orders.hold(account().orders[0], clock_->now_mono());
  // The optimistic position of the rejected order (version 0), and a confirmed one.
  account().positions = {position(rejected, 0, 1, 10), position(filled, 1, 1, 10)};

  apply_remote_order(*app_, order_row(order(filled, 2, OrderStatus::Filled)));
  EXPECT_EQ(account().orders.size(), 1u);
  EXPECT_FALSE(ct().mirrors.orders.holds(filled));
  EXPECT_EQ(account().positions.size(), 2u);  // a fill never removes a position

  apply_remote_order(*app_, order_row(order(rejected, 2, OrderStatus::Rejected)));
  EXPECT_TRUE(account().orders.empty());
  ASSERT_EQ(account().positions.size(), 1u);
  EXPECT_EQ(account().positions[0].id, filled);

  // The insert's echo arriving after the order ended: it stays gone.
  apply_remote_order(*app_, order_row(order(filled, 1)));
  EXPECT_TRUE(account().orders.empty());

  // A delete of an order not held still clears its bookkeeping.
  const kit::Uuid gone = kit::Uuid::v4();
  ct().mirrors.orders.hold(order(gone, 1), clock_->now_mono());
  apply_remote_order_delete(*app_, gone);
  EXPECT_FALSE(ct().mirrors.orders.holds(gone));
}

TEST_F(RealtimeTrading, RowsOfAnotherAccountOrUnreadableRowsChangeNothing) {
  apply_remote_order(*app_, order_row(order(kit::Uuid::v4(), 1), kRtOtherAccount));
  kit::JsonValue bad = order_row(order(kit::Uuid::v4(), 1));
  bad.set("order_type", "Iceberg");
  apply_remote_order(*app_, std::move(bad));
  kit::JsonValue no_qty = position_row(position(kit::Uuid::v4(), 1, 1, 1));
  no_qty.set("quantity", kit::JsonValue());
  apply_remote_position(*app_, std::move(no_qty));
  EXPECT_TRUE(account().orders.empty());
  EXPECT_TRUE(account().positions.empty());
  EXPECT_EQ(ct().mirrors.orders.held_count(), 0u);
  EXPECT_EQ(ct().mirrors.positions.held_count(), 0u);
}

TEST_F(RealtimeTrading, PositionsSkipClosedStaleAndEchoedRows) {
  const kit::Uuid id = kit::Uuid::v4();
  // A first row with quantity 0 is not added, but it is recorded as exchanged.
  apply_remote_position(*app_, position_row(position(id, 1, 0, 10)));
  EXPECT_TRUE(account().positions.empty());
  EXPECT_TRUE(ct().mirrors.positions.holds(id));

  apply_remote_position(*app_, position_row(position(id, 2, 3, 11)));
  ASSERT_EQ(account().positions.size(), 1u);
  EXPECT_EQ(account().positions[0].quantity, 3);

  // Versions 2 and 1 are stale; version 3 with the last exchanged price and quantity is an echo.
  apply_remote_position(*app_, position_row(position(id, 1, 7, 12)));
  auto echo = position(id, 3, 3, 11);
  echo.entry_price = 99;
  apply_remote_position(*app_, position_row(echo));
  EXPECT_EQ(account().positions[0].entry_price, 10);
  EXPECT_EQ(account().positions[0].version, 2);

  // A real change with quantity 0 replaces the held position, which stays at 0.
  apply_remote_position(*app_, position_row(position(id, 4, 0, 12)));
  ASSERT_EQ(account().positions.size(), 1u);
  EXPECT_EQ(account().positions[0].quantity, 0);

  // Deleted (even when not held): a later upsert of it is ignored.
  const kit::Uuid other = kit::Uuid::v4();
  apply_remote_position_delete(*app_, id);
  apply_remote_position_delete(*app_, other);
  EXPECT_TRUE(account().positions.empty());
  EXPECT_FALSE(ct().mirrors.positions.holds(id));
  apply_remote_position(*app_, position_row(position(other, 9, 5, 12)));
  EXPECT_TRUE(account().positions.empty());
}

TEST_F(RealtimeTrading, ClosedTradesLandOnceInClosingOrder) {
  const kit::Uuid a = kit::Uuid::v4(), b = kit::Uuid::v4(), c = kit::Uuid::v4();
  apply_remote_closed_trade(*app_, trade_row(a, 3000));
  apply_remote_closed_trade(*app_, trade_row(b, 1000));
  apply_remote_closed_trade(*app_, trade_row(a, 3000));  // delivered twice
  // A row that fails to read does not record its id: the correct row still lands later.
  kit::JsonValue bad = trade_row(c, 2000);
  bad.set("notes", kit::JsonValue());
  apply_remote_closed_trade(*app_, std::move(bad));
  apply_remote_closed_trade(*app_, trade_row(c, 2000));
  const auto& trades = account().closed_trades;
  ASSERT_EQ(trades.size(), 3u);
  EXPECT_EQ(trades[0].id, b);
  EXPECT_EQ(trades[1].id, c);
  EXPECT_EQ(trades[2].id, a);
}

TEST_F(RealtimeTrading, AccountRowsApplyOnlyTheActiveAccountsUsableTerms) {
  auto& a = account();
  a.balance = 1000;
  a.commission_taker = 0.001;
  a.commission_maker = 0.001;
  a.leverage = 1;
  a.position_mode = trading::PositionMode::Netted;
  auto row = [](const kit::Uuid& id) {
    kit::JsonValue r = kit::JsonValue::object();
    r.set("id", id.to_string());
    return r;
  };
  // Another account's terms never reach the paper account on screen.
  kit::JsonValue other = row(kRtOtherAccount);
  other.set("balance", 5.0);
  apply_remote_account(*app_, other);
  EXPECT_EQ(a.balance, 1000);

  kit::JsonValue small = row(kRtAccount);
  small.set("balance", 1000.0000000001);
  small.set("commission_maker_bps", -1.0);
  small.set("leverage", 0.5);
  apply_remote_account(*app_, small);
  EXPECT_EQ(a.balance, 1000);
  EXPECT_EQ(a.commission_maker, 0.001);
  EXPECT_EQ(a.leverage, 1);

  kit::JsonValue change = row(kRtAccount);
  change.set("balance", 1500);
  change.set("commission_taker_bps", 5);
  change.set("position_mode", " HEDGED ");
  change.set("leverage", 3.0);
  apply_remote_account(*app_, change);
  EXPECT_EQ(a.balance, 1500);
  EXPECT_DOUBLE_EQ(a.commission_taker, 0.0005);
  EXPECT_EQ(a.position_mode, trading::PositionMode::Hedged);
  EXPECT_EQ(a.leverage, 3);
}

TEST_F(RealtimeTrading, AccountLoadsInstallTermsFeesAndOpeningEquity) {
  // A load started for an account that is no longer the active one changes nothing.
  cloud_event::AccountBalanceLoaded stale{1, 1, 1, 1, 1, true, kRtOtherAccount};
  on_account_balance_loaded(*app_, stale);
  EXPECT_NE(account().balance, 1);
  cloud_event::AccountBalanceLoaded bal{2500, 3000, 0.0004, 0.0002, 5, false, kRtAccount};
  on_account_balance_loaded(*app_, bal);
  const auto& a = account();
  EXPECT_EQ(a.balance, 2500);
  EXPECT_EQ(a.start_balance, 2500);
  EXPECT_EQ(a.initial_balance, 3000);
  EXPECT_EQ(a.commission_taker, 0.0004);
  EXPECT_EQ(a.commission_maker, 0.0002);
  EXPECT_EQ(a.leverage, 5);
  EXPECT_EQ(a.position_mode, trading::PositionMode::Netted);

  cloud_event::FlatCommissionsLoaded fees;
  fees.by_asset_class["stock"] = trading::FlatFee{1.5, true};
  fees.account_id = kRtAccount;
  on_flat_commissions_loaded(*app_, fees);
  ASSERT_EQ(a.flat_fees.size(), 1u);
  EXPECT_EQ(a.flat_fees.at("stock").flat_usd, 1.5);

  clock_->set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(86'400'000LL * 20'000 + 5)));
  cloud_event::OpeningEquityLoaded eq{100000.0, kRtAccount};
  on_opening_equity_loaded(*app_, eq);
  EXPECT_EQ(a.today_opening_equity, 100000.0);
  EXPECT_EQ(a.opening_equity_day, 20'000);
  // Without a snapshot the stored value and its day stay.
  cloud_event::OpeningEquityLoaded none{std::nullopt, kRtAccount};
  on_opening_equity_loaded(*app_, none);
  EXPECT_EQ(a.today_opening_equity, 100000.0);
  EXPECT_EQ(a.opening_equity_day, 20'000);
}

TEST_F(RealtimeTrading, LoadedHistoryIsKeptInClosingOrder) {
  cloud_event::ClosedTradesLoaded e;
  e.account_id = kRtAccount;
  for (std::int64_t t : {3000, 2000, 1000}) {  // the load's order: newest exit first
    trading::ClosedTrade c;
    c.id = kit::Uuid::v4();
    c.exit_time = t;
    e.trades.push_back(c);
  }
  on_closed_trades_loaded(*app_, e);
  const auto& trades = account().closed_trades;
  ASSERT_EQ(trades.size(), 3u);
  EXPECT_EQ(trades[0].exit_time, 1000);
  EXPECT_EQ(trades[2].exit_time, 3000);
}

}  // namespace
}  // namespace korvane::app::testing
