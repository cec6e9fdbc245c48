#pragma once
// One thread, started by the first job, that runs its jobs in turn. When the worker goes, the
// job under way is asked to stop and the rest are dropped (or, when told to finish what is
// queued, run first), and the thread is joined. A worker given an exit bound (a desktop
// service that may never answer) is joined only if it ends within it, and is otherwise left to
// the process's end, so it cannot hold the exit; its thread holds only the state it shares
// here and what its jobs captured.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace korvane::kit {

class SerialWorker {
 public:
  using Task = std::function<void(std::stop_token)>;
  enum class AtEnd { drop_queued, finish_queued };

  // `what` names the worker in the log line written when it is left running at the end.
  explicit SerialWorker(std::optional<std::chrono::milliseconds> exit_bound = std::nullopt,
                        AtEnd at_end = AtEnd::drop_queued, std::string what = "worker");
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(Task task);

 private:
  struct Shared;
  static void run(Shared& s);

  std::optional<std::chrono::milliseconds> exit_bound_;
  AtEnd at_end_;
  std::string what_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace korvane::kit
