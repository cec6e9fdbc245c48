#pragma once
// A background job: the frame keeps a `Job` handle (progress, cancel, results taken once per
// frame without waiting), the task keeps the `JobReporter` (progress, results, whether it was
// cancelled). The job finishes when the last copy of its reporter is gone, so a task that ends
// early, throws or is dropped by its runtime still ends its job. Results sent after a cancel
// are dropped; a task that can stop early asks `cancelled()`. A task that fails says why with
// `fail`; a window keeps its job in a `JobSlot`, which cancels it when the window goes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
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
  std::vector<T> results;              // under `mutex`
  bool finished = false;               // under `mutex`
  std::optional<std::string> failure;  // under `mutex`
  std::atomic<bool> cancelled{false};
  std::atomic<float> progress{-1.0f};            // negative: not reported
  std::atomic<std::uint64_t> done{0}, total{0};  // total 0: no counts reported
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
  // Progress as a count of steps; the fraction follows.
  void count(std::uint64_t done, std::uint64_t total) {
    shared_->done.store(done, std::memory_order_relaxed);
    shared_->total.store(total, std::memory_order_relaxed);
    if (total > 0) progress(static_cast<float>(static_cast<double>(done) / static_cast<double>(total)));
  }
  // Why the task failed, shown by the window; the first reason stays.
  void fail(std::string reason) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->failure) shared_->failure = std::move(reason);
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
  // The steps done and their total, when the task counts them.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counts() const {
    const std::uint64_t total = shared_->total.load(std::memory_order_relaxed);
    if (total == 0) return std::nullopt;
    return std::pair(shared_->done.load(std::memory_order_relaxed), total);
  }
  // Why the task failed, once it said so.
  std::optional<std::string> failure() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->failure;
  }
  // The task has ended (its results may still wait).
  bool finished() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->finished;
  }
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

// What a window shows of its job.
struct JobStatus {
  bool running = false;
  std::optional<float> progress;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counts;
  std::optional<std::string> failure;  // of the last job that ended
};

// The running jobs of one kind: the frame takes every result of every job in start order and
// forgets the jobs that are done. Dropping the list cancels the jobs still running.
template <class T>
class JobList {
 public:
  JobList() = default;
  JobList(JobList&&) noexcept = default;
  JobList& operator=(JobList&&) noexcept = default;
  JobList(const JobList&) = delete;
  JobList& operator=(const JobList&) = delete;
  ~JobList() { cancel_all(); }

  JobReporter<T> start() {
    auto [job, reporter] = start_job<T>();
    jobs_.push_back(std::move(job));
    return std::move(reporter);
  }
  void add(Job<T> job) { jobs_.push_back(std::move(job)); }
  // Also keeps the failure of the last job found ended with one.
  std::vector<T> take() {
    std::vector<T> out;
    for (Job<T>& j : jobs_) {
      for (T& r : j.take()) out.push_back(std::move(r));
      if (j.done())
        if (auto f = j.failure()) failure_ = std::move(f);
    }
    std::erase_if(jobs_, [](const Job<T>& j) { return j.done(); });
    return out;
  }
  // Cancels and forgets every job: none of them sends anything more.
  void cancel_all() {
    for (Job<T>& j : jobs_) j.cancel();
    jobs_.clear();
  }
  std::size_t running() const { return jobs_.size(); }
  std::span<Job<T>> jobs() { return jobs_; }
  const std::optional<std::string>& failure() const { return failure_; }
  // Running while any job is listed.
  JobStatus status() const;

 private:
  std::vector<Job<T>> jobs_;
  std::optional<std::string> failure_;
};

// The one job a window runs at a time, held in the window's state: starting one cancels the one
// before, and dropping the slot (the window closes) cancels the running one. The reason of the
// last job that failed stays until a later job ends without failing.
template <class T>
class JobSlot {
 public:
  JobSlot() = default;
  JobSlot(JobSlot&& o) noexcept : job_(std::exchange(o.job_, std::nullopt)), failure_(std::move(o.failure_)) {}
  // Cancels this slot's job and takes over the other's.
  JobSlot& operator=(JobSlot&& o) noexcept {
    if (this != &o) {
      cancel();
      job_ = std::exchange(o.job_, std::nullopt);
      failure_ = std::move(o.failure_);
    }
    return *this;
  }
  ~JobSlot() { cancel(); }

  JobReporter<T> start() {
    cancel();
    auto [job, reporter] = start_job<T>();
    job_.emplace(std::move(job));
    return std::move(reporter);
  }
  // Stops the running job; its results never arrive.
  void cancel() {
    if (job_) job_->cancel();
    job_.reset();
  }
  // A job was started and has not ended (its last results may still wait for `poll`).
  bool running() const { return job_ && !job_->finished(); }
  // The running job, for whoever watches it from outside the window.
  const std::optional<Job<T>>& job() const { return job_; }
  // The results sent since the last poll; forgets the job once it has ended, keeping its failure.
  std::vector<T> poll() {
    if (!job_) return {};
    const bool finished = job_->finished();
    std::vector<T> out = job_->take();
    if (finished) {
      failure_ = job_->failure();
      job_.reset();
    }
    return out;
  }
  const std::optional<std::string>& failure() const { return failure_; }
  JobStatus status() const {
    JobStatus s;
    s.running = running();
    if (job_) {
      s.progress = job_->progress();
      s.counts = job_->counts();
    }
    s.failure = failure_;
    return s;
  }

 private:
  std::optional<Job<T>> job_;
  std::optional<std::string> failure_;
};

template <class T>
JobStatus JobList<T>::status() const {
  JobStatus s;
  s.running = !jobs_.empty();
  s.failure = failure_;
  return s;
}

}  // namespace korvane::kit
