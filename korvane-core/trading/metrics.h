// Performance figures computed from the paper account's closed trades.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "korvane-core/trading/sim/account.h"

namespace korvane::trading {

// Field order is the declaration and serialisation order of saved snapshots.
struct TradeMetrics {
  std::uint64_t total_trades = 0;
  std::uint64_t win_trades = 0;
  std::uint64_t loss_trades = 0;
  std::uint64_t breakeven_trades = 0;
  double win_rate = 0.0;
  double profit_factor = 0.0;
  double avg_win = 0.0;
  double avg_loss = 0.0;
  double avg_rr = 0.0;
  double largest_win = 0.0;
  double largest_loss = 0.0;
  double total_pnl = 0.0;
  double total_commission = 0.0;
  double net_pnl = 0.0;
  double return_pct = 0.0;
  double gross_profit = 0.0;
  double gross_loss = 0.0;
  double avg_winner_duration_s = 0.0;
  double avg_loser_duration_s = 0.0;
  double max_drawdown = 0.0;
  double max_drawdown_pct = 0.0;
  double sharpe_ratio = 0.0;
  double sortino_ratio = 0.0;
  double calmar_ratio = 0.0;
  double expectancy = 0.0;
  std::uint64_t max_consecutive_wins = 0;
  std::uint64_t max_consecutive_losses = 0;
  double avg_trade_duration_s = 0.0;
  std::vector<double> equity_curve;
  std::vector<double> drawdown_curve;

  friend bool operator==(const TradeMetrics&, const TradeMetrics&) = default;
};

// Trades are taken in closing order (by exit time) whatever order the caller holds them in.
TradeMetrics compute_trade_metrics(std::span<const ClosedTrade> trades, double initial_balance);

}  // namespace korvane::trading
