#pragma once
// The task runtime: one io_context run by a thread per core, a blocking pool, detached
// tasks with an exception boundary, timers and cancellable tasks. This is the one net
// header that exposes Asio (only its awaitable); plain users include channel.h instead.
#include "korvane-core/net/task.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace korvane::net {

// Cancels its task when cancelled or destroyed: the owner going away stops the task.
class TaskHandle {
 public:
  TaskHandle() = default;
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle&& other) noexcept;
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;
  ~TaskHandle();

  void cancel();
  bool finished() const;

  struct State;
  explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

class Runtime {
 public:
  // 0 worker threads means one per core; 0 blocking threads means two. While start-up defers
  // background work (kit::defer_library_opens) one worker runs; the others start once it is
  // allowed. The blocking threads start with the first blocking job.
  explicit Runtime(unsigned worker_threads = 0, unsigned blocking_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Stops the runtime; returns false when some thread was still busy at the limit
  // (that thread is left to finish on its own). The destructor of a runtime not shut down
  // waits for every worker, however long.
  bool shutdown(std::chrono::milliseconds limit = std::chrono::milliseconds(250));

  boost::asio::any_io_executor executor();

  // Detached task; a thrown exception is logged as that task's error.
  void spawn(Task<void> task, std::string name = "task");
  // As spawn, with a completion callback receiving the exception (or null).
  void spawn_with(Task<void> task, std::function<void(std::exception_ptr)> done);
  // Detached task that the returned handle can cancel (terminal cancellation).
  TaskHandle spawn_cancellable(Task<void> task, std::string name = "task");

  void post(std::function<void()> fn);
  // As post, but held until start-up allows background work (at once when nothing is deferred):
  // for work the first frame should not share its cores or the allocator's locks with.
  void post_once_started(std::function<void()> fn);
  void post_blocking(std::function<void()> fn);

  struct Impl;

 private:
  struct Later;
  bool stop(std::optional<std::chrono::milliseconds> limit);
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<Later> later_;
};

// Suspends the calling task; honours cancellation.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

// Suspends until `arm` (given a wake function) either returns false, meaning "ready now",
// or the wake function is called. The wake may come from any thread.
Task<void> wait_for_wake(std::function<bool(std::function<void()>)> arm);

// Runs fn on the runtime's blocking pool and resumes on the calling task's executor.
Task<void> run_blocking_erased(Runtime& rt, std::function<void()> fn);

// Public coroutine entry points are plain functions forwarding to the coroutine with
// xvalues: g++ 12 destroys temporaries bound to coroutine parameters twice.
namespace detail {

template <class F>
auto run_blocking_impl(Runtime& rt, F fn) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    std::exception_ptr err;
    // The operation is made before the co_await: g++ 12 mishandles class-type temporaries
    // that live across a suspension.
    auto op = run_blocking_erased(rt, [&] {
      try {
        fn();
      } catch (...) {
        err = std::current_exception();
      }
    });
    co_await std::move(op);
    if (err) std::rethrow_exception(err);
  } else {
    std::optional<R> out;
    std::exception_ptr err;
    auto op = run_blocking_erased(rt, [&] {
      try {
        out.emplace(fn());
      } catch (...) {
        err = std::current_exception();
      }
    });
    co_await std::move(op);
    if (err) std::rethrow_exception(err);
    co_return std::move(*out);
  }
}

}  // namespace detail

template <class F>
auto run_blocking(Runtime& rt, F fn) -> Task<std::invoke_result_t<F>> {
  return detail::run_blocking_impl<F>(rt, std::move(fn));
}

std::string describe_exception(std::exception_ptr e);

namespace detail {

template <class T>
Task<std::expected<T, std::string>> guarded_impl(Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      co_return std::expected<T, std::string>{};
    } else {
      co_return co_await std::move(task);
    }
  } catch (...) {
    co_return std::unexpected(describe_exception(std::current_exception()));
  }
}

}  // namespace detail

// Task boundary: a thrown exception becomes the task's error text.
template <class T>
Task<std::expected<T, std::string>> guarded(Task<T> task) {
  return detail::guarded_impl<T>(std::move(task));
}

// Runs a task to completion from a thread outside the runtime (tests, start-up, exit).
template <class T>
std::expected<T, std::string> block_on(Runtime& rt, Task<T> task) {
  auto promise = std::make_shared<std::promise<std::expected<T, std::string>>>();
  auto fut = promise->get_future();
  auto runner = [](Task<T> t, std::shared_ptr<std::promise<std::expected<T, std::string>>> p) -> Task<void> {
    auto op = guarded(std::move(t));
    auto r = co_await std::move(op);
    p->set_value(std::move(r));
  };
  auto copy = promise;
  rt.spawn_with(runner(std::move(task), std::move(copy)), [promise](std::exception_ptr) {});
  return fut.get();
}

}  // namespace korvane::net
