/*
 * Checks the statistics computed from a list of closed trades and an initial balance. trades_of()
 * builds the trades from their net results, and compute_trade_metrics() turns them into curves,
 * ratios, streaks and totals that are compared with hand-worked numbers. The remaining tests cover
 * input order and the cases where a ratio would divide by zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane-core/trading/metrics.h"

namespace korvane::trading {
namespace {

// Trades closing one minute apart, each held `hold_ms`.
std::vector<ClosedTrade> trades_of(std::initializer_list<double> net, std::int64_t hold_ms = 60000) {
  std::vector<ClosedTrade> out;
  std::int64_t t = 1'700'000'000'000;
  for (double e : net) {
    ClosedTrade c;
    c.net_pnl = e;
    // Gross profit and commission are chosen so that pnl - commission equals net_pnl.
    c.pnl = e + 1.0;
    c.commission = 1.0;
    c.duration_ms = hold_ms;
    c.entry_time = t - hold_ms;
    c.exit_time = t;
    t += 60000;
    out.push_back(c);
  }
  return out;
}

TEST(TradeMetrics, EmptyListIsAllZero) { EXPECT_EQ(compute_trade_metrics({}, 10000.0), TradeMetrics{}); }

TEST(TradeMetrics, WorkedExample) {
  auto trades = trades_of({100, -300, 50});
  TradeMetrics m = compute_trade_metrics(trades, 10000.0);
  EXPECT_EQ(m.total_trades, 3u);
  EXPECT_EQ(m.equity_curve, (std::vector<double>{10100, 9800, 9850}));
  ASSERT_EQ(m.drawdown_curve.size(), 3u);
  EXPECT_EQ(m.drawdown_curve[0], 0.0);
  // The peak is 10100, so the drawdowns are 300 / 10100 = 2.97 % and 250 / 10100 = 2.48 %.
  EXPECT_NEAR(m.drawdown_curve[1], 2.970297, 1e-6);
  EXPECT_NEAR(m.drawdown_curve[2], 2.475248, 1e-6);
  EXPECT_EQ(m.max_drawdown, 300.0);
  EXPECT_NEAR(m.max_drawdown_pct, 2.970297, 1e-6);
  EXPECT_NEAR(m.win_rate, 66.666667, 1e-6);
  EXPECT_DOUBLE_EQ(m.profit_factor, 0.5);
  // The average win of 75 over the average loss of 300.
  EXPECT_DOUBLE_EQ(m.avg_rr, 0.25);
  EXPECT_NEAR(m.expectancy, -50.0, 1e-9);
  EXPECT_DOUBLE_EQ(m.return_pct, -1.5);
  EXPECT_NEAR(m.calmar_ratio, -0.505, 1e-3);
  // The returns are 1, -3 and 0.5 percent, with mean -0.5 and sample deviation 2.179; the ratio is
  // scaled by the square root of 252.
  EXPECT_NEAR(m.sharpe_ratio, -3.642, 1e-3);
  // One losing trade is too few for this ratio.
  EXPECT_EQ(m.sortino_ratio, 0.0);
  EXPECT_EQ(m.largest_win, 100.0);
  EXPECT_EQ(m.largest_loss, -300.0);
  EXPECT_DOUBLE_EQ(m.total_pnl, -147.0);
  EXPECT_DOUBLE_EQ(m.total_commission, 3.0);
  EXPECT_DOUBLE_EQ(m.net_pnl, -150.0);
  EXPECT_EQ(m.avg_trade_duration_s, 60.0);
  EXPECT_EQ(m.avg_winner_duration_s, 60.0);

  auto four = trades_of({100, -300, 50, -100});
  TradeMetrics m4 = compute_trade_metrics(four, 10000.0);
  // The mean return is -0.625 %, and the losses of 3 % and 1 % give sqrt((9 + 1) / 2) = sqrt(5).
  EXPECT_NEAR(m4.sortino_ratio, -0.625 / std::sqrt(5.0) * 15.874507866387544, 1e-12);
  EXPECT_NEAR(m4.sortino_ratio, -4.437, 1e-3);
}

TEST(TradeMetrics, NewestFirstInputIsReadInClosingOrder) {
  auto trades = trades_of({100, -300, 50, -100, 0, 25});
  TradeMetrics expected = compute_trade_metrics(trades, 10000.0);
  std::reverse(trades.begin(), trades.end());
  EXPECT_EQ(compute_trade_metrics(trades, 10000.0), expected);
  // Rotating the reversed list leaves it in neither direction, so merely reversing the input would
  // not be enough.
  std::rotate(trades.begin(), trades.begin() + 2, trades.end());
  EXPECT_EQ(compute_trade_metrics(trades, 10000.0), expected);
}

TEST(TradeMetrics, OnlyWinsOnlyBreakevensAndStreaks) {
  TradeMetrics wins = compute_trade_metrics(trades_of({10, 20}), 1000.0);
  EXPECT_EQ(wins.profit_factor, std::numeric_limits<double>::infinity());
  EXPECT_EQ(wins.avg_loss, 0.0);
  EXPECT_EQ(wins.max_drawdown_pct, 0.0);
  EXPECT_EQ(wins.calmar_ratio, 0.0);

  TradeMetrics flat = compute_trade_metrics(trades_of({0, 0}), 1000.0);
  EXPECT_EQ(flat.breakeven_trades, 2u);
  EXPECT_EQ(flat.win_rate, 0.0);
  // Without any profit the factor is 0, not infinity.
  EXPECT_EQ(flat.profit_factor, 0.0);
  EXPECT_EQ(flat.equity_curve, (std::vector<double>{1000, 1000}));
  EXPECT_EQ(flat.sharpe_ratio, 0.0);

  TradeMetrics runs = compute_trade_metrics(trades_of({5, 0, 5, -1}), 1000.0);
  // The breakeven trade neither extends nor ends the winning streak.
  EXPECT_EQ(runs.max_consecutive_wins, 2u);
  EXPECT_EQ(runs.max_consecutive_losses, 1u);

  TradeMetrics one = compute_trade_metrics(trades_of({-500}), 10000.0);
  // The peak starts at the initial balance, so a first trade that loses 500 of 10000 already shows
  // 5 %.
  EXPECT_EQ(one.drawdown_curve, std::vector<double>{5.0});
  EXPECT_EQ(one.sharpe_ratio, 0.0);
}

TEST(TradeMetrics, NonPositiveInitialBalanceHasNoReturns) {
  TradeMetrics m = compute_trade_metrics(trades_of({100, -300, 50}), 0.0);
  EXPECT_EQ(m.return_pct, 0.0);
  EXPECT_EQ(m.sharpe_ratio, 0.0);
  EXPECT_EQ(m.sortino_ratio, 0.0);
  EXPECT_EQ(m.calmar_ratio, 0.0);
  // Drawdown needs no positive start: equity runs 100, -200, -150.
  EXPECT_EQ(m.max_drawdown, 300.0);
  EXPECT_EQ(m.drawdown_curve[0], 0.0);
  EXPECT_NEAR(m.drawdown_curve[1], 300.0, 1e-9);  // peak 100 after the first trade
}

}  // namespace
}  // namespace korvane::trading
