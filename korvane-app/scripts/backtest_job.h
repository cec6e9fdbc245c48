#pragma once
// A backtest on a thread of its own, so a long run never holds up a frame.
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "korvane-app/scripts/script_backtest.h"

namespace korvane::scripts {

// A backtest on its own thread: progress and cancel for the window, the outcome taken once.
class BacktestJob {
 public:
  using Outcome = std::expected<BacktestResult, std::string>;
  BacktestJob(std::string source, double starting_equity, std::uint64_t bar_count,
              script::SandboxLimits limits = script::relaxed_limits_from_env());
  // Cancels and waits for the thread, which stops at the run's next step.
  ~BacktestJob();
  BacktestJob(const BacktestJob&) = delete;
  BacktestJob& operator=(const BacktestJob&) = delete;

  float progress() const;
  bool done() const;
  void cancel();
  bool cancelled() const;
  // The outcome once the run has ended, handed over once.
  std::optional<Outcome> take();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  script::CancelFlag cancel_;
  std::thread thread_;
};

}  // namespace korvane::scripts
