/*
 * Reduces closed trades and precomputed trade metrics to the figures, series and short strings
 * that the metrics window paints. The text functions format one value each, while the others pass
 * over a curve or a trade list and keep nothing between calls. An empty list, a zero divisor or a
 * flat curve gives a fixed fallback instead of an error, so callers can draw the result without
 * checking first.
 */
#include "korvane-app/windows/metrics/metrics_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "korvane-core/kit/rfc3339.h"

namespace korvane::windows {

std::string metrics_signed_money(double v) {
  // Caught before the sign is chosen, otherwise -0.004 would print as "-$0.00".
  if (std::abs(v) < 0.005) return "$0.00";
  return v > 0 ? fmt::format("+${:.2f}", v) : fmt::format("-${:.2f}", std::abs(v));
}

std::string metrics_money(double v) { return fmt::format("${:.2f}", v); }

std::string metrics_ratio(double v) { return fmt::format("{:.2f}", v); }

std::string metrics_ratio_or_infinity(double v) {
  return std::isinf(v) ? std::string("\xE2\x88\x9E") : metrics_ratio(v);
}

std::string metrics_signed_percent(double v) { return fmt::format("{:+.2f}%", v); }

std::string metrics_duration_text(double d) {
  // The branch is picked before rounding, so 59.6 gives "60s"; a negative duration shows as "0s".
  if (d < 60.0) return fmt::format("{}s", static_cast<long long>(std::llround(std::max(d, 0.0))));
  // From a minute up the fraction is cut, not rounded: 307.9 becomes 307, which is "5m07s".
  const auto s = static_cast<long long>(d);
  if (d < 3600.0) return fmt::format("{}m{:02}s", s / 60, s % 60);
  return fmt::format("{}h{:02}m", s / 3600, s % 3600 / 60);
}

std::string metrics_month_label(std::int64_t year, unsigned month) {
  // The second modulo keeps the result in 0 to 99 for negative years, where % alone is negative:
  // -1 gives 99.
  return fmt::format("{:02}/{}", month, ((year % 100) + 100) % 100);
}

AdvancedRatios advanced_ratios(const trading::TradeMetrics& m) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  AdvancedRatios r;
  // With no drawdown to divide by, a profit counts as infinite and anything else as 0.
  r.recovery_factor = m.max_drawdown > 0 ? m.net_pnl / m.max_drawdown : (m.net_pnl > 0 ? inf : 0.0);
  if (!m.drawdown_curve.empty()) {
    double sq = 0;
    for (double d : m.drawdown_curve) sq += d * d;
    // Root mean square, so deep drawdowns weigh more than shallow ones: 0, 3 and 4 give sqrt(25 /
    // 3), about 2.89.
    r.ulcer_index = std::sqrt(sq / static_cast<double>(m.drawdown_curve.size()));
  }
  const std::size_t n = m.equity_curve.size();
  // The slope's error below divides by n - 2, so two points are not enough; k_ratio then stays 0.
  if (n >= 3) {
    const double nd = static_cast<double>(n);
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < n; ++i) {
      mx += static_cast<double>(i);
      my += m.equity_curve[i];
    }
    mx /= nd;
    my /= nd;
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double dx = static_cast<double>(i) - mx;
      sxx += dx * dx;
      sxy += dx * (m.equity_curve[i] - my);
    }
    if (sxx >= 1e-12) {
      // Least-squares line of equity over trade index. For 1, 2, 4 the slope b is 1.5 and sse is
      // 1/6, so se is about 0.289 and k_ratio is 1.5 / 0.289 / sqrt(3) = 3.
      const double b = sxy / sxx, a = my - b * mx;
      double sse = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double e = m.equity_curve[i] - (a + b * static_cast<double>(i));
        sse += e * e;
      }
      // A perfectly straight curve has no error to divide by and leaves k_ratio at 0.
      if (sse > 0) {
        const double se = std::sqrt(sse / (nd - 2.0) / sxx);
        if (se >= 1e-12) r.k_ratio = b / se / std::sqrt(nd);
      }
    }
  }
  r.payoff_ratio = std::abs(m.avg_loss) > 1e-9 ? m.avg_win / std::abs(m.avg_loss) : (m.avg_win > 0 ? inf : 0.0);
  return r;
}

PnlDistribution pnl_distribution(std::span<const trading::ClosedTrade> trades) {
  PnlDistribution d;
  if (trades.empty()) return d;
  double lo = trades.front().net_pnl, hi = lo;
  for (const trading::ClosedTrade& t : trades) {
    lo = std::min(lo, t.net_pnl);
    hi = std::max(hi, t.net_pnl);
  }
  // The floor keeps span above zero when every trade is flat; such trades land in the middle, bin
  // 12.
  d.m = std::max(std::max(std::abs(lo), std::abs(hi)), 1e-6);
  d.span = std::max(2.0 * d.m, 1e-9);
  for (const trading::ClosedTrade& t : trades) {
    double u = (t.net_pnl + d.m) / d.span;
    // The upper clamp keeps the top value in bin 23 instead of indexing past the array. With
    // results -50 and 100, m is 100 and u is 0.25 and 1, so they land in bins 6 and 23. NaN goes
    // to bin 0, as it cannot be cast to an index.
    u = std::isnan(u) ? 0.0 : std::clamp(u, 0.0, 0.999999);
    ++d.bins[static_cast<std::size_t>(std::floor(u * static_cast<double>(kPnlBins)))];
    if (t.net_pnl > 0) ++d.wins;
    if (t.net_pnl < 0) ++d.losses;
  }
  return d;
}

std::vector<std::pair<std::string, double>> pnl_by_symbol(std::span<const trading::ClosedTrade> trades) {
  std::unordered_map<std::string, double> sums;
  for (const trading::ClosedTrade& t : trades) sums[t.symbol] += t.net_pnl;
  std::vector<std::pair<std::string, double>> out(sums.begin(), sums.end());
  // NaN compares equal to everything: `>` on NaN is false both ways.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return std::abs(a.second) > std::abs(b.second); });
  // Cut only after sorting by size, so a symbol at -90 beats one at +50 to the last place.
  if (out.size() > 8) out.resize(8);
  return out;
}

std::vector<MonthSum> monthly_returns(std::span<const trading::ClosedTrade> trades, std::int64_t today_ms) {
  // Rounds down, where C++ division rounds toward zero: an exit at -1 ms falls in second -1 and
  // day -1, hence December 1969 and not January 1970.
  auto floor_div = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  // The ordered (year, month) key is what makes the output ascending without a sort.
  std::map<std::pair<std::int64_t, unsigned>, double> months;
  for (const trading::ClosedTrade& t : trades) {
    kit::CivilDate d = kit::civil_from_days(floor_div(floor_div(t.exit_time, 1000), 86400));
    if (d.year < kit::kMinYear || d.year > kit::kMaxYear)
      d = kit::civil_from_days(floor_div(floor_div(today_ms, 1000), 86400));
    months[{d.year, d.month}] += t.net_pnl;
  }
  std::vector<MonthSum> out;
  for (const auto& [ym, sum] : months) out.push_back({ym.first, ym.second, sum});
  return out;
}

namespace {
std::vector<double> from_start(double start, const std::vector<double>& curve) {
  // No lone starting point for an empty curve: the result stays empty.
  if (curve.empty()) return {};
  std::vector<double> pts{start};
  pts.insert(pts.end(), curve.begin(), curve.end());
  return pts;
}
}  // namespace

std::vector<double> metrics_equity_points(const trading::TradeMetrics& m, double initial) {
  return from_start(initial, m.equity_curve);
}
std::vector<double> metrics_drawdown_points(const trading::TradeMetrics& m) {
  return from_start(0.0, m.drawdown_curve);
}

std::size_t equity_hover_index(float pointer_x, float min_x, float width, std::size_t n) {
  // Must come first, since n - 1 would wrap around for an unsigned zero.
  if (n == 0) return 0;
  const double t = width > 0 ? std::clamp(static_cast<double>(pointer_x - min_x) / width, 0.0, 1.0) : 0.0;
  // A quarter of the way across 3 points gives 0.25 * 2 = 0.5, which rounds to index 1.
  const auto i = static_cast<std::size_t>(std::llround(t * static_cast<double>(n - 1)));
  return std::min(i, n - 1);
}

}  // namespace korvane::windows
