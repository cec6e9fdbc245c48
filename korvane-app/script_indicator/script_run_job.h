#pragma once
// A whole-series script run on a thread of its own. Over a long chart a run may take seconds,
// so the GUI starts it, looks for its result once a frame and never waits for it.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "korvane-core/indicators/custom_script.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-script/src/eval/sandbox.h"

namespace korvane::app {

class ScriptRunJob {
 public:
  using Result = std::expected<indicators::ScriptRunResult, indicators::ScriptRunError>;

  // Starts running `source` over `series` (the job keeps its own copy).
  ScriptRunJob(std::string source, market::CandleSeries series,
               script::SandboxLimits limits = script::relaxed_limits());
  // Cancels the run and waits for its thread, which stops at the run's next step.
  ~ScriptRunJob();
  ScriptRunJob(const ScriptRunJob&) = delete;
  ScriptRunJob& operator=(const ScriptRunJob&) = delete;

  // The result once the run has ended, handed over once; nothing while it runs.
  std::optional<Result> take();
  bool done() const;
  // Asks the run to stop; it then ends with the cancelled error.
  void cancel();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  script::CancelFlag cancel_;
  std::thread thread_;
};

}  // namespace korvane::app
