/*
 * Turns a list of closed trades into summary figures in one pass plus a short second stage. The
 * trades are first put in closing order, because streaks, equity and drawdown depend on sequence.
 * The loop gathers sums and the two curves, and the averages and ratios are then derived from
 * those sums. A ratio whose divisor would be zero stays at 0, except the profit factor, which is
 * infinite when there are gains and no losses.
 */
#include "korvane-core/trading/metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace korvane::trading {
namespace {

// Square root of 252. It scales both the Sharpe and the Sortino figure, whose input is one return
// per trade.
constexpr double kSqrt252 = 15.874507866387544;

// Closing order of the trades. Loaders deliver them oldest first (the account's own list)
// or newest first (cloud loads); anything else is sorted by exit time, ties kept in order.
std::vector<std::size_t> closing_order(std::span<const ClosedTrade> trades) {
  // Sorting indices leaves the caller's trades where they are and avoids copying them.
  std::vector<std::size_t> order(trades.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto earlier = [&](std::size_t a, std::size_t b) { return trades[a].exit_time < trades[b].exit_time; };
  if (std::is_sorted(order.begin(), order.end(), earlier)) return order;
  // Reversing also flips trades with equal exit times: 30, 20a, 20b, 10 becomes 10, 20b, 20a, 30.
  // The stable sort below would keep 20a before 20b.
  if (std::is_sorted(order.rbegin(), order.rend(), earlier)) {
    std::reverse(order.begin(), order.end());
    return order;
  }
  std::stable_sort(order.begin(), order.end(), earlier);
  return order;
}

}  // namespace

// No trades gives the default record with empty curves. With a starting balance of zero or below,
// the return, Sharpe, Sortino and Calmar figures stay 0.
TradeMetrics compute_trade_metrics(std::span<const ClosedTrade> trades, double initial_balance) {
  TradeMetrics m;
  if (trades.empty()) return m;

  const std::size_t n_trades = trades.size();
  m.equity_curve.reserve(n_trades);
  m.drawdown_curve.reserve(n_trades);
  std::vector<double> returns;
  returns.reserve(n_trades);

  double equity = initial_balance;
  double peak = initial_balance;
  double duration_s = 0.0;
  std::int64_t winner_ms = 0;
  std::int64_t loser_ms = 0;
  std::uint64_t win_streak = 0;
  std::uint64_t loss_streak = 0;

  for (std::size_t idx : closing_order(trades)) {
    const ClosedTrade& t = trades[idx];
    const double e = t.net_pnl;
    equity += e;
    m.equity_curve.push_back(equity);
    m.total_pnl += t.pnl;
    m.total_commission += t.commission;
    duration_s += static_cast<double>(t.duration_ms) / 1000.0;
    // Each return is a percentage of the starting balance, not of the equity at that moment.
    if (initial_balance > 0.0) returns.push_back(e / initial_balance * 100.0);

    // The sign of the net result, after costs, sorts the trade. Losses are summed as positive
    // amounts, while largest_loss keeps its minus sign.
    if (e > 0.0) {
      ++m.win_trades;
      ++win_streak;
      m.max_consecutive_wins = std::max(m.max_consecutive_wins, win_streak);
      m.gross_profit += e;
      winner_ms += t.duration_ms;
      if (e > m.largest_win) m.largest_win = e;
      loss_streak = 0;
    } else if (e < 0.0) {
      ++m.loss_trades;
      ++loss_streak;
      m.max_consecutive_losses = std::max(m.max_consecutive_losses, loss_streak);
      m.gross_loss += std::abs(e);
      loser_ms += t.duration_ms;
      if (e < m.largest_loss) m.largest_loss = e;
      win_streak = 0;
    } else {
      // A breakeven trade ends neither streak, so win, breakeven, win counts as two wins in a row.
      ++m.breakeven_trades;
    }

    // The peak is raised first, so the drawdown cannot be negative. Starting at 1000, trades of
    // +100 and -220 give equity 1100 and 880, a drawdown of 220 or 20 percent. The two maxima are
    // tracked apart and may come from different trades.
    peak = std::max(equity, peak);
    const double dd = peak - equity;
    const double dd_pct = peak > 0.0 ? (peak - equity) / peak * 100.0 : 0.0;
    m.drawdown_curve.push_back(dd_pct);
    if (dd > m.max_drawdown) m.max_drawdown = dd;
    if (dd_pct > m.max_drawdown_pct) m.max_drawdown_pct = dd_pct;
  }

  m.total_trades = n_trades;
  const double n = static_cast<double>(n_trades);
  const double p = static_cast<double>(m.win_trades) / n;
  m.net_pnl = equity - initial_balance;
  m.return_pct = initial_balance > 0.0 ? m.net_pnl / initial_balance * 100.0 : 0.0;
  m.win_rate = 100.0 * p;
  if (m.gross_loss > 0.0)
    m.profit_factor = m.gross_profit / m.gross_loss;
  else
    m.profit_factor = m.gross_profit > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
  m.avg_win = m.win_trades ? m.gross_profit / static_cast<double>(m.win_trades) : 0.0;
  m.avg_loss = m.loss_trades ? m.gross_loss / static_cast<double>(m.loss_trades) : 0.0;
  m.avg_rr = m.avg_loss > 0.0 ? m.avg_win / m.avg_loss : 0.0;
  m.expectancy = m.avg_win * p - (1.0 - p) * m.avg_loss;
  m.avg_trade_duration_s = duration_s / n;
  m.avg_winner_duration_s =
      m.win_trades ? static_cast<double>(winner_ms) / 1000.0 / static_cast<double>(m.win_trades) : 0.0;
  m.avg_loser_duration_s =
      m.loss_trades ? static_cast<double>(loser_ms) / 1000.0 / static_cast<double>(m.loss_trades) : 0.0;

  const std::size_t k = returns.size();
  // The sample variance divides by k - 1, so it needs two returns. Returns of 1 and 3 have mean 2
  // and variance 2. Equal returns have no spread and leave the ratio at 0.
  if (k >= 2) {
    const double kd = static_cast<double>(k);
    double sum = 0.0;
    for (double r : returns) sum += r;
    const double mean = sum / kd;
    double sq = 0.0;
    for (double r : returns) sq += (r - mean) * (r - mean);
    const double variance = sq / (kd - 1.0);
    if (variance > 0.0) m.sharpe_ratio = mean / std::sqrt(variance) * kSqrt252;

    std::vector<double> downside;
    for (double r : returns)
      if (r < 0.0) downside.push_back(r);
    // The mean square is taken over the losing returns alone: 2, -1 and -3 give (1 + 9) / 2 = 5.
    if (downside.size() >= 2) {
      double dsq = 0.0;
      for (double r : downside) dsq += r * r;
      const double msq = dsq / static_cast<double>(downside.size());
      if (msq > 0.0) m.sortino_ratio = mean / std::sqrt(msq) * kSqrt252;
    }
  }
  m.calmar_ratio = m.max_drawdown_pct > 0.0 ? m.return_pct / m.max_drawdown_pct : 0.0;
  return m;
}

}  // namespace korvane::trading
