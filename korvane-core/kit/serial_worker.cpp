/*
 * Jobs pass from post through a mutex-guarded queue to run, which loops on one lazily started
 * thread. The destructor drains the queue if told to, requests stop, then joins or detaches. All
 * three signal each other through one condition variable in the shared state.
 */
#include "korvane-core/kit/serial_worker.h"

#include <spdlog/logger.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "korvane-core/kit/log.h"

namespace korvane::kit {

struct SerialWorker::Shared {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::deque<Task> tasks;
  std::stop_source stop;
  bool busy = false;
  bool ended = false;
};

SerialWorker::SerialWorker(std::optional<std::chrono::milliseconds> exit_bound, AtEnd at_end, std::string what)
    : exit_bound_(exit_bound), at_end_(at_end), what_(std::move(what)), shared_(std::make_shared<Shared>()) {}

SerialWorker::~SerialWorker() {
  std::unique_lock lock(shared_->mutex);
  // One deadline covers both waits: with a 500 ms bound, a drain taking 400 ms leaves 100 ms for
  // the thread to end.
  const auto deadline = std::chrono::steady_clock::now() + exit_bound_.value_or(std::chrono::milliseconds(0));
  const auto wait = [&](auto pred) {
    if (!exit_bound_) {
      shared_->wake.wait(lock, pred);
      return true;
    }
    return shared_->wake.wait_until(lock, deadline, pred);
  };
  if (thread_.joinable() && at_end_ == AtEnd::finish_queued)
    (void)wait([&] { return shared_->tasks.empty() && !shared_->busy; });
  shared_->stop.request_stop();
  shared_->wake.notify_all();
  if (!thread_.joinable()) return;
  const bool ended = wait([&] { return shared_->ended; });
  lock.unlock();
  if (ended) {
    thread_.join();
  } else {
    kit::logger("korvane::kit::serial_worker")->warn("{} still busy at exit; left to finish on its own", what_);
    thread_.detach();
  }
}

void SerialWorker::post(Task task) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->tasks.push_back(std::move(task));
    // The thread owns a copy of the shared pointer, not `this`, so the state outlives the worker
    // after a detach.
    if (!thread_.joinable()) thread_ = std::thread([shared = shared_] { run(*shared); });
  }
  shared_->wake.notify_all();
}

void SerialWorker::run(Shared& s) {
  const std::stop_token stop = s.stop.get_token();
  for (;;) {
    Task task;
    {
      std::unique_lock lock(s.mutex);
      s.busy = false;
      s.wake.notify_all();
      s.wake.wait(lock, stop, [&] { return !s.tasks.empty(); });
      // Checked even when jobs are queued, so a stop drops them.
      if (stop.stop_requested()) break;
      task = std::move(s.tasks.front());
      s.tasks.pop_front();
      s.busy = true;
    }
    // Runs unlocked, so a job may itself post.
    task(stop);
  }
  std::lock_guard lock(s.mutex);
  s.ended = true;
  s.wake.notify_all();
}

}  // namespace korvane::kit
