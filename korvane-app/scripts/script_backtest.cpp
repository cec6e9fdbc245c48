/*
 * Simulates trading a script bar by bar and sums up the trades and the equity curve. The script's
 * output on each bar becomes a signal, the signal opens, closes or reverses a position of one unit
 * in Book, and the account is then valued at that bar's close. run_backtest_on_bars and
 * run_backtest differ only in where the bars come from; both go through simulate and end in
 * backtest_metrics. BacktestThread runs the synthetic variant in the background and links the
 * job's cancellation to the run's flag.
 */
#include "korvane-app/scripts/script_backtest.h"

#include "korvane-app/scripts/backtest_job.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "korvane-app/scripts/script_test_run.h"
#include "korvane-script/src/eval/streaming.h"
#include "korvane-script/src/parser/parser.h"

namespace korvane::scripts {
namespace {

enum class Signal : std::uint8_t { None, Long, Short, Flat };
enum class Position : std::uint8_t { Flat, Long, Short };

// None and Flat differ: None leaves an open position alone, while Flat closes it. A missing output
// or a kind other than Number and Bool gives None. A Bool can only go long or flat, never short.
Signal signal_of(const std::optional<script::Value>& output) {
  if (!output) return Signal::None;
  if (output->is(script::ValueKind::Number)) {
    const double x = output->as_number();
    if (x > 0) return Signal::Long;
    if (x < 0) return Signal::Short;
    return Signal::Flat;  // 0 and NaN
  }
  if (output->is(script::ValueKind::Bool)) return output->as_bool() ? Signal::Long : Signal::Flat;
  return Signal::None;
}

// Cash holds the starting money plus realised gains less fees; the price of the unit itself is
// never taken out, which lets long and short share the same arithmetic.
struct Book {
  double cash = 0;
  Position position = Position::Flat;
  double quantity = 0, entry_price = 0, entry_fee = 0;
  std::int64_t entry_time = 0;
  std::vector<BacktestTrade> trades;

  void open(Position side, double fill, std::int64_t time) {
    position = side;
    quantity = 1;
    entry_price = fill;
    entry_time = time;
    entry_fee = kBacktestFeeRate * quantity * fill;
    cash -= entry_fee;
  }
  void close(double fill, std::int64_t time) {
    // From 100 to 110 a long earns 10 and a short loses 10, before fees.
    const double gross = position == Position::Long ? (fill - entry_price) * quantity : (entry_price - fill) * quantity;
    const double exit_fee = kBacktestFeeRate * quantity * fill;
    cash += gross - exit_fee;
    // The entry fee left cash in open(), so only the trade's own profit subtracts it here. That
    // keeps the sum of trade profits equal to the change in cash once the book is flat.
    trades.push_back({entry_time, time, entry_price, fill, quantity, gross - exit_fee - entry_fee,
                      position == Position::Long ? TradeSide::Buy : TradeSide::Sell});
    position = Position::Flat;
    quantity = entry_price = entry_fee = 0;
    entry_time = 0;
  }
  double unrealised(double close) const {
    if (position == Position::Long) return (close - entry_price) * quantity;
    if (position == Position::Short) return (entry_price - close) * quantity;
    return 0;
  }
};

}  // namespace

// Profits of 10, -4 and 6 give a net of 12, a win rate of 2/3 and a profit factor of 16 / 4 = 4. A
// trade at exactly 0 is not a win, and without losses the factor is reported as 0.
BacktestResult backtest_metrics(std::span<const double> equity, std::vector<BacktestTrade> trades) {
  BacktestResult r;
  r.equity.assign(equity.begin(), equity.end());
  r.trade_count = trades.size();
  double gross_profit = 0, gross_loss = 0;
  std::uint64_t wins = 0;
  for (const BacktestTrade& t : trades) {
    r.net_pnl += t.pnl;
    if (t.pnl > 0) {
      ++wins;
      gross_profit += t.pnl;
    } else {
      gross_loss += std::fabs(t.pnl);
    }
  }
  r.win_rate = trades.empty() ? 0.0 : static_cast<double>(wins) / static_cast<double>(trades.size());
  r.profit_factor = gross_loss > 0 ? gross_profit / gross_loss : 0.0;
  if (!equity.empty()) {
    double peak = equity.front();
    for (double point : equity) {
      // Drawdown is an amount, not a fraction: equity 100, 120, 90, 130 gives 120 - 90 = 30. A NaN
      // point neither raises the peak nor counts as a drop, and a NaN at the start is replaced by
      // the next point.
      peak = std::isnan(peak) ? point : std::max(peak, point);
      if (peak - point > r.max_drawdown) r.max_drawdown = peak - point;
    }
  }
  r.trades = std::move(trades);
  return r;
}

namespace {

// The simulation over `count` bars that `bar_at(i)` hands out in time order.
template <class BarAt>
std::expected<BacktestResult, std::string> simulate(std::string_view source, double starting_equity, std::size_t count,
                                                    BarAt&& bar_at, const BacktestOptions& options) {
  auto program = script::parse_program(source, options.limits.max_source_bytes);
  if (!program) return std::unexpected(program.error().message);

  // One budget for the whole run: its wall time, steps and memory, and the cancel flag.
  script::EvalCounter counter = script::relaxed_counter(options.limits, options.cancel);
  // Lives across the whole loop, so built-ins that need earlier bars continue from where the last
  // bar left them.
  script::BuiltinStateTable state;
  Book book;
  book.cash = starting_equity;
  std::vector<double> equity;
  // One more than the bars, because the curve begins with the starting equity.
  equity.reserve(count + 1);
  equity.push_back(starting_equity);

  for (std::size_t i = 0; i < count; ++i) {
    const BacktestBar b = bar_at(i);
    // Reports at bars 0, 1024, 2048 and so on. The call comes before the script runs, so a cancel
    // raised inside it is already set for this bar.
    if (options.progress && (i & 1023) == 0) options.progress(static_cast<float>(i) / static_cast<float>(count));
    const script::StreamBar bar{b.time, b.open, b.high, b.low, b.close, b.volume};
    auto out = script::run_script_streaming(*program, state, bar, counter);
    Signal signal = Signal::None;
    if (out) {
      signal = signal_of(out->output);
    } else {
      // A failing bar gives no signal; a stop of the whole run's budget ends the run.
      if (counter.cancel && counter.cancel->load())
        return std::unexpected(script::sandbox_violation_message(script::StopReason::Cancelled));
      // The budget is examined here only after a bar has failed, to tell an error of that bar from
      // the end of the whole run. Cancellation is tested first and so takes precedence in the
      // message.
      if (auto stop = script::check_elapsed(counter)) return std::unexpected(script::sandbox_violation_message(*stop));
      if (counter.steps.load() >= counter.limits.max_loop_iters)
        return std::unexpected(script::sandbox_violation_message(script::StopReason::LoopIterations));
    }
    const double close = static_cast<double>(b.close);
    // Slippage works against the trader both ways: buying costs more than the close and selling
    // brings less.
    const double buy_fill = close + close * kBacktestSlippage;
    const double sell_fill = close - close * kBacktestSlippage;
    switch (signal) {
      case Signal::Long:
        // Closing leaves the book flat, so the next test opens the long on the same bar and at the
        // same fill. A long that is already open is kept without adding to it.
        if (book.position == Position::Short) book.close(buy_fill, b.time);
        if (book.position == Position::Flat) book.open(Position::Long, buy_fill, b.time);
        break;
      case Signal::Short:
        if (book.position == Position::Long) book.close(sell_fill, b.time);
        if (book.position == Position::Flat) book.open(Position::Short, sell_fill, b.time);
        break;
      case Signal::Flat:
        if (book.position == Position::Long) book.close(sell_fill, b.time);
        if (book.position == Position::Short) book.close(buy_fill, b.time);
        break;
      case Signal::None:
        break;
    }
    // Valued after the signal is handled, so the entry fee and slippage show on the bar that opens
    // the position.
    equity.push_back(book.cash + book.unrealised(close));
  }
  if (options.progress) options.progress(1.0f);
  // A position still open after the last bar is not closed: it counts in the final equity but not
  // in the trades, the net profit or the win rate.
  return backtest_metrics(equity, std::move(book.trades));
}

}  // namespace

std::expected<BacktestResult, std::string> run_backtest_on_bars(std::string_view source, double starting_equity,
                                                                std::span<const BacktestBar> bars,
                                                                const BacktestOptions& options) {
  return simulate(
      source, starting_equity, bars.size(), [&](std::size_t i) { return bars[i]; }, options);
}

std::expected<BacktestResult, std::string> run_backtest(std::string_view source, double starting_equity,
                                                        std::uint64_t bar_count, const BacktestOptions& options) {
  SyntheticWalk walk(source);
  // Bars are asked for once each, in order, so the walk hands them out as it goes.
  auto next_bar = [&walk](std::size_t) {
    const SyntheticBar b = walk.next();
    return BacktestBar{b.time, b.open, b.high, b.low, b.close, b.volume};
  };
  return simulate(source, starting_equity, static_cast<std::size_t>(bar_count), next_bar, options);
}

BacktestThread::BacktestThread(kit::JobReporter<BacktestOutcome> job, std::string source, double starting_equity,
                               std::uint64_t bar_count, script::SandboxLimits limits)
    : cancel_(script::make_cancel_flag()) {
  thread_ = std::thread([job = std::move(job), cancel = cancel_, source = std::move(source), starting_equity, bar_count,
                         limits]() mutable {
    BacktestOptions options;
    options.limits = limits;
    options.cancel = cancel;
    // The run reads its own flag; a cancelled job sets it at the next progress step.
    options.progress = [&job, &cancel](float f) {
      job.progress(f);
      if (job.cancelled()) cancel->store(true);
    };
    // An exception leaving the thread's function would end the program, so it becomes an error
    // outcome, and both paths meet at the single send below.
    BacktestOutcome outcome = [&]() -> BacktestOutcome {
      try {
        return run_backtest(source, starting_equity, bar_count, options);
      } catch (const std::exception& e) {
        return std::unexpected(std::string("backtest failed: ") + e.what());
      }
    }();
    job.send(std::move(outcome));
  });
}

BacktestThread::~BacktestThread() {
  // Without the flag the join would wait for the full backtest.
  cancel_->store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace korvane::scripts
