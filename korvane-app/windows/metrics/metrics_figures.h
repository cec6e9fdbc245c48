#pragma once
// What the metrics window works out besides the trade metrics themselves: its number texts,
// the advanced ratios, the P&L bins, the per-symbol and per-month sums and the hover index.
// Pure functions, recomputed every frame from the account or the shown snapshot.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-core/trading/metrics.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::windows {

// "$0.00" below half a cent, else "+$1.25" / "-$1.25".
std::string metrics_signed_money(double v);
std::string metrics_money(double v);              // "$1.25"
std::string metrics_ratio(double v);              // "1.25"
std::string metrics_ratio_or_infinity(double v);  // "∞" for either infinity
std::string metrics_signed_percent(double v);     // "+1.25%" / "-0.40%"
// "59s" / "60s" below a minute, "5m07s" below an hour, else "2h05m".
std::string metrics_duration_text(double seconds);
// "03/25": zero-padded month and the year modulo 100 without leading zeros.
std::string metrics_month_label(std::int64_t year, unsigned month);

struct AdvancedRatios {
  double recovery_factor = 0, ulcer_index = 0, k_ratio = 0, payoff_ratio = 0;
};
AdvancedRatios advanced_ratios(const trading::TradeMetrics& m);

inline constexpr std::size_t kPnlBins = 24;
struct PnlDistribution {
  std::array<std::uint32_t, kPnlBins> bins{};
  double m = 1e-6;     // the symmetric half range
  double span = 2e-6;  // 2 m
  std::uint64_t wins = 0, losses = 0;
};
PnlDistribution pnl_distribution(std::span<const trading::ClosedTrade> trades);

// At most 8 symbols by absolute summed net result, largest first.
std::vector<std::pair<std::string, double>> pnl_by_symbol(std::span<const trading::ClosedTrade> trades);

struct MonthSum {
  std::int64_t year = 1970;
  unsigned month = 1;
  double sum = 0;
};
// Ascending by month; exit times the calendar cannot hold count on `today_ms`'s month.
std::vector<MonthSum> monthly_returns(std::span<const trading::ClosedTrade> trades, std::int64_t today_ms);

// The charted curves: the opening balance (no drawdown) first, then one point per closed
// trade; empty with no trade.
std::vector<double> metrics_equity_points(const trading::TradeMetrics& m, double initial);
std::vector<double> metrics_drawdown_points(const trading::TradeMetrics& m);

// The equity point under the pointer: nearest index to t (n - 1), halves away from zero.
std::size_t equity_hover_index(float pointer_x, float min_x, float width, std::size_t n);

}  // namespace korvane::windows
