#pragma once
// A background job: the frame keeps a `Job` handle (progress, cancel, results taken once per
// frame without waiting), the task keeps the `JobReporter` (progress, results, whether it was
// cancelled). The job finishes when the last copy of its reporter is gone, so a task that ends
// early, throws or is dropped by its runtime still ends its job. Results sent after a cancel
// are dropped; a task that can stop early asks `cancelled()`.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace korvane::kit {

template <class T>
class Job;
template <class T>
class JobReporter;
template <class T>
std::pair<Job<T>, JobReporter<T>> start_job();

namespace job_detail {

template <class T>
struct Shared {
  std::mutex mutex;
  std::vector<T> results;  // under `mutex`
  bool finished = false;   // under `mutex`
  std::atomic<bool> cancelled{false};
  std::atomic<float> progress{-1.0f};  // negative: not reported
};

// The last reporter copy going away finishes the job.
template <class T>
struct FinishOnDrop {
  std::shared_ptr<Shared<T>> shared;
  explicit FinishOnDrop(std::shared_ptr<Shared<T>> s) : shared(std::move(s)) {}
  FinishOnDrop(const FinishOnDrop&) = delete;
  FinishOnDrop& operator=(const FinishOnDrop&) = delete;
  ~FinishOnDrop() {
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
  }
};

}  // namespace job_detail

template <class T>
class JobReporter {
 public:
  bool cancelled() const { return shared_->cancelled.load(std::memory_order_relaxed); }
  // Fraction done, clamped to 0..1 (NaN is ignored).
  void progress(float fraction) {
    if (!std::isnan(fraction)) shared_->progress.store(std::clamp(fraction, 0.0f, 1.0f), std::memory_order_relaxed);
  }
  // Hands a result to the frame; false (and dropped) once the job was cancelled.
  bool send(T value) {
    std::lock_guard lock(shared_->mutex);
    if (cancelled()) return false;
    shared_->results.push_back(std::move(value));
    return true;
  }

 private:
  template <class U>
  friend std::pair<Job<U>, JobReporter<U>> start_job();
  explicit JobReporter(std::shared_ptr<job_detail::Shared<T>> shared)
      : shared_(shared), finish_(std::make_shared<job_detail::FinishOnDrop<T>>(shared)) {}
  std::shared_ptr<job_detail::Shared<T>> shared_;
  std::shared_ptr<job_detail::FinishOnDrop<T>> finish_;
};

template <class T>
class Job {
 public:
  // The last fraction the task reported, or none.
  std::optional<float> progress() const {
    const float p = shared_->progress.load(std::memory_order_relaxed);
    return p < 0 ? std::nullopt : std::optional<float>(p);
  }
  // Asks the task to stop; results not yet taken are dropped, later ones never arrive.
  void cancel() {
    std::lock_guard lock(shared_->mutex);
    shared_->cancelled.store(true, std::memory_order_relaxed);
    shared_->results.clear();
  }
  bool cancelled() const { return shared_->cancelled.load(std::memory_order_relaxed); }
  // The task has ended and every result it sent has been taken.
  bool done() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->finished && shared_->results.empty();
  }
  // The results sent since the last take, oldest first.
  std::vector<T> take() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->results, {});
  }

 private:
  template <class U>
  friend std::pair<Job<U>, JobReporter<U>> start_job();
  explicit Job(std::shared_ptr<job_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<job_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Job<T>, JobReporter<T>> start_job() {
  auto shared = std::make_shared<job_detail::Shared<T>>();
  return {Job<T>(shared), JobReporter<T>(shared)};
}

// The running jobs of one kind: the frame takes every result of every job in start order and
// forgets the jobs that are done.
template <class T>
class JobList {
 public:
  JobReporter<T> start() {
    auto [job, reporter] = start_job<T>();
    jobs_.push_back(std::move(job));
    return std::move(reporter);
  }
  void add(Job<T> job) { jobs_.push_back(std::move(job)); }
  std::vector<T> take() {
    std::vector<T> out;
    for (Job<T>& j : jobs_)
      for (T& r : j.take()) out.push_back(std::move(r));
    std::erase_if(jobs_, [](const Job<T>& j) { return j.done(); });
    return out;
  }
  void cancel_all() {
    for (Job<T>& j : jobs_) j.cancel();
  }
  std::size_t running() const { return jobs_.size(); }
  std::span<Job<T>> jobs() { return jobs_; }

 private:
  std::vector<Job<T>> jobs_;
};

}  // namespace korvane::kit
