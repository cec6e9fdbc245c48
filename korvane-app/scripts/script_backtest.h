#pragma once
// The strategy backtest: the editor's script run bar by bar over the seeded synthetic series,
// its `output` read as the position it wants, with slippage and a fee on every fill. A run
// over many bars takes a while, so the window runs it on a thread of its own (backtest_job.h).
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-script/src/eval/sandbox.h"

namespace korvane::scripts {

enum class TradeSide : std::uint8_t { Buy, Sell };

struct BacktestTrade {
  std::int64_t entry_time = 0;
  std::int64_t exit_time = 0;
  double entry_price = 0;
  double exit_price = 0;
  double quantity = 1;
  // Price gain less both the entry and the exit fee, so the trades add up to the curve.
  double pnl = 0;
  TradeSide side = TradeSide::Buy;
};

struct BacktestResult {
  std::vector<BacktestTrade> trades;
  std::vector<double> equity;  // starting equity, then one point per bar
  std::uint64_t trade_count = 0;
  double win_rate = 0;
  double net_pnl = 0;
  double profit_factor = 0;
  double max_drawdown = 0;
};

inline constexpr double kBacktestSlippage = 0.0005;
inline constexpr double kBacktestFeeRate = 0.001;

// The metrics of a finished run; copies the curve into the result.
BacktestResult backtest_metrics(std::span<const double> equity, std::vector<BacktestTrade> trades);

struct BacktestBar {
  std::int64_t time = 0;
  float open = 0, high = 0, low = 0, close = 0, volume = 0;
};

struct BacktestOptions {
  script::SandboxLimits limits = script::relaxed_limits();  // for the whole run
  script::CancelFlag cancel;                                // null: not cancellable
  std::function<void(float)> progress;                      // fraction done, now and then
};

// The whole simulation over given bars; fails with the parse error's message, or with the
// sandbox's message when the run was cancelled or ran out of time.
std::expected<BacktestResult, std::string> run_backtest_on_bars(std::string_view source, double starting_equity,
                                                                std::span<const BacktestBar> bars,
                                                                const BacktestOptions& options = {});
// The same over `bar_count` synthetic bars seeded by the source.
std::expected<BacktestResult, std::string> run_backtest(std::string_view source, double starting_equity,
                                                        std::uint64_t bar_count, const BacktestOptions& options = {});

}  // namespace korvane::scripts
