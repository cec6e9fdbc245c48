/*
 * Runs one script on a dedicated thread and passes its result through a block of state that the
 * thread and the job own jointly.
 */
#include "korvane-app/script_indicator/script_run_job.h"

#include <atomic>
#include <mutex>

#include "korvane-app/script_indicator/script_indicator_runner.h"

namespace korvane::app {

struct ScriptRunJob::Shared {
  std::mutex mutex;
  std::optional<Result> result;
  std::atomic<bool> finished{false};
};

ScriptRunJob::ScriptRunJob(std::string source, market::CandleSeries series, script::SandboxLimits limits)
    : shared_(std::make_shared<Shared>()), cancel_(script::make_cancel_flag()) {
  thread_ =
      std::thread([shared = shared_, cancel = cancel_, source = std::move(source), series = std::move(series), limits] {
        // The run happens outside the lock, so take() never waits for a script.
        Result r = run_custom_indicator_script(source, series, limits, cancel);
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(r);
        // Set after the result is stored, so once done() is true the result is there to take.
        shared->finished.store(true);
      });
}

ScriptRunJob::~ScriptRunJob() {
  cancel();
  if (thread_.joinable()) thread_.join();
}

std::optional<ScriptRunJob::Result> ScriptRunJob::take() {
  if (!done()) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  // Leaves the slot empty: a second take() returns nothing although done() stays true.
  return std::exchange(shared_->result, std::nullopt);
}

bool ScriptRunJob::done() const { return shared_->finished.load(); }

void ScriptRunJob::cancel() { cancel_->store(true); }

}  // namespace korvane::app
