#pragma once
// A backtest on a thread of its own, so a long run never holds up a frame.
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "korvane-app/scripts/script_backtest.h"
#include "korvane-core/kit/job.h"

namespace korvane::scripts {

using BacktestOutcome = std::expected<BacktestResult, std::string>;

// The thread of one backtest: it reports progress to its job, stops at the run's next step once
// the job is cancelled, and sends the outcome once. Dropping the handle stops the run and waits
// for the thread.
class BacktestThread {
 public:
  BacktestThread(kit::JobReporter<BacktestOutcome> job, std::string source, double starting_equity,
                 std::uint64_t bar_count, script::SandboxLimits limits = script::relaxed_limits_from_env());
  ~BacktestThread();
  BacktestThread(const BacktestThread&) = delete;
  BacktestThread& operator=(const BacktestThread&) = delete;

 private:
  script::CancelFlag cancel_;
  std::thread thread_;
};

}  // namespace korvane::scripts
