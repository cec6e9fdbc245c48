#include "korvane-core/net/runtime.h"
#include "korvane-core/net/foreign_completion.h"
#include "korvane-core/net/task_census.h"

#include <spdlog/spdlog.h>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/shared_library.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace asio = boost::asio;

namespace korvane::net {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static const auto l = kit::logger("korvane_core::net");
  return l;
}

}  // namespace

std::string describe_exception(std::exception_ptr e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

struct TaskHandle::State {
  asio::strand<asio::io_context::executor_type> strand;
  asio::cancellation_signal signal;
  std::atomic<bool> finished{false};
  explicit State(asio::io_context& io) : strand(asio::make_strand(io)) {}
};

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

TaskHandle::~TaskHandle() { cancel(); }

void TaskHandle::cancel() {
  if (!state_) return;
  auto s = std::move(state_);
  if (s->finished.load()) return;
  // The signal is not thread-safe: emit it on the task's own strand.
  asio::post(s->strand, [s] {
    if (!s->finished.load()) s->signal.emit(asio::cancellation_type::terminal);
  });
}

bool TaskHandle::finished() const { return !state_ || state_->finished.load(); }

namespace {

// Named tasks still running on one io_context; a service of it, so it lives exactly as long.
class TaskCensus final : public asio::execution_context::service {
 public:
  using key_type = TaskCensus;
  static inline asio::execution_context::id id;
  explicit TaskCensus(asio::execution_context& ctx) : service(ctx) {}

  void started(const std::string& name) {
    std::lock_guard lk(mu_);
    ++running_[name];
  }
  void ended(const std::string& name) {
    std::lock_guard lk(mu_);
    auto it = running_.find(name);
    if (it != running_.end() && --it->second == 0) running_.erase(it);
  }
  std::size_t running(std::string_view name) const {
    std::lock_guard lk(mu_);
    auto it = running_.find(name);
    return it == running_.end() ? 0 : it->second;
  }

 private:
  void shutdown() override {}
  mutable std::mutex mu_;
  std::map<std::string, std::size_t, std::less<>> running_;
};

}  // namespace

struct Runtime::Impl {
  asio::io_context io;
  TaskCensus& census = asio::use_service<TaskCensus>(io);
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  const unsigned workers;
  const unsigned blocking_threads;
  // Made on the first blocking job: most runs of the terminal start none before their first frame.
  std::optional<asio::thread_pool> blocking;
  std::vector<std::thread> threads;
  std::mutex mu;
  std::condition_variable cv;
  unsigned running = 0;
  bool stopped = false;
  // Until start-up allows background work: what post_once_started() holds back.
  bool all_started = false;
  std::vector<std::function<void()>> after_start;

  Impl(unsigned w, unsigned b) : io(static_cast<int>(w)), workers(w), blocking_threads(b) {}

  // With `mu` held.
  void start_worker() {
    ++running;
    threads.emplace_back([this] {
      for (;;) {
        try {
          io.run();
          break;
        } catch (...) {
          // Handlers outside tasks must not take a worker down.
          log()->error("runtime handler failed: {}", describe_exception(std::current_exception()));
        }
      }
      std::lock_guard lk(mu);
      --running;
      cv.notify_all();
    });
  }

  void start_other_workers() {
    std::vector<std::function<void()>> held;
    {
      std::lock_guard lk(mu);
      while (!stopped && threads.size() < workers) start_worker();
      all_started = true;
      held.swap(after_start);
    }
    for (auto& fn : held) asio::post(io, std::move(fn));
  }
};

// Reaches the runtime from a callback that may run after the runtime is gone.
struct Runtime::Later {
  std::mutex mu;
  Impl* impl = nullptr;
};

Runtime::Runtime(unsigned worker_threads, unsigned blocking_threads) {
  if (worker_threads == 0) worker_threads = std::max(1u, std::thread::hardware_concurrency());
  if (blocking_threads == 0) blocking_threads = 2;
  impl_ = std::make_unique<Impl>(worker_threads, blocking_threads);
  {
    std::lock_guard lk(impl_->mu);
    impl_->start_worker();
  }
  // Start-up holds background work back until the first frame is on screen, and every thread
  // started competes with the GUI thread making it: one worker runs the tasks until then. The
  // others are started by that worker, so the GUI thread pays nothing for them.
  later_ = std::make_shared<Later>();
  later_->impl = impl_.get();
  kit::when_library_opens_allowed([later = later_] {
    std::lock_guard lk(later->mu);
    if (Impl* impl = later->impl) asio::post(impl->io, [impl] { impl->start_other_workers(); });
  });
}

// Without a limit: a worker left running after its owner is gone would run handlers that use
// what the owner frees next. An owner that must not wait calls shutdown with a limit first.
Runtime::~Runtime() { stop(std::nullopt); }

bool Runtime::shutdown(std::chrono::milliseconds limit) { return stop(limit); }

bool Runtime::stop(std::optional<std::chrono::milliseconds> limit) {
  if (!impl_) return true;
  if (later_) {
    std::lock_guard lk(later_->mu);
    later_->impl = nullptr;
  }
  {
    std::lock_guard lk(impl_->mu);
    if (impl_->stopped) return true;
    impl_->stopped = true;
  }
  impl_->guard.reset();
  impl_->io.stop();
  // Made only while not stopped, under `mu`: read after `stopped` is set, it changes no more.
  if (impl_->blocking) impl_->blocking->stop();
  bool all = false;
  std::vector<std::thread> threads;
  {
    std::unique_lock lk(impl_->mu);
    auto idle = [&] { return impl_->running == 0; };
    if (limit) {
      all = impl_->cv.wait_for(lk, *limit, idle);
    } else {
      impl_->cv.wait(lk, idle);
      all = true;
    }
    threads.swap(impl_->threads);
  }
  for (auto& t : threads) {
    if (all)
      t.join();
    else
      t.detach();
  }
  if (all) {
    if (impl_->blocking) impl_->blocking->join();
  } else {
    // Threads still running use the io_context; keep it alive rather than free it under them.
    (void)impl_.release();
    return false;
  }
  return true;
}

asio::any_io_executor Runtime::executor() { return impl_->io.get_executor(); }

void Runtime::spawn(Task<void> task, std::string name) {
  impl_->census.started(name);
  asio::co_spawn(impl_->io, std::move(task), [census = &impl_->census, name = std::move(name)](std::exception_ptr e) {
    if (e) log()->error("{} failed: {}", name, describe_exception(e));
    census->ended(name);
  });
}

void Runtime::spawn_with(Task<void> task, std::function<void(std::exception_ptr)> done) {
  asio::co_spawn(impl_->io, std::move(task), std::move(done));
}

TaskHandle Runtime::spawn_cancellable(Task<void> task, std::string name) {
  auto state = std::make_shared<TaskHandle::State>(impl_->io);
  impl_->census.started(name);
  asio::co_spawn(state->strand, std::move(task),
                 asio::bind_cancellation_slot(state->signal.slot(), [census = &impl_->census, state,
                                                                     name = std::move(name)](std::exception_ptr e) {
                   state->finished.store(true);
                   census->ended(name);
                   if (e) {
                     auto text = describe_exception(e);
                     log()->debug("{} ended: {}", name, text);
                   }
                 }));
  return TaskHandle(state);
}

std::size_t running_tasks(Runtime& runtime, std::string_view name) {
  auto& ctx = asio::query(runtime.executor(), asio::execution::context);
  return asio::use_service<TaskCensus>(ctx).running(name);
}

void Runtime::post(std::function<void()> fn) { asio::post(impl_->io, std::move(fn)); }

void Runtime::post_once_started(std::function<void()> fn) {
  {
    std::lock_guard lk(impl_->mu);
    if (!impl_->all_started) {
      impl_->after_start.push_back(std::move(fn));
      return;
    }
  }
  asio::post(impl_->io, std::move(fn));
}

void Runtime::post_blocking(std::function<void()> fn) {
  {
    std::lock_guard lk(impl_->mu);
    // A stopped pool drops its jobs; so does a runtime stopped before it made one.
    if (impl_->stopped) return;
    if (!impl_->blocking) impl_->blocking.emplace(impl_->blocking_threads);
  }
  asio::post(*impl_->blocking, std::move(fn));
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

namespace {

// One-shot resumption shared by the waker and the cancellation handler.
struct WakeOp {
  std::mutex mu;
  std::function<void(boost::system::error_code)> resume;
  void fire(boost::system::error_code ec) {
    std::function<void(boost::system::error_code)> r;
    {
      std::lock_guard lk(mu);
      r = std::move(resume);
      resume = nullptr;
    }
    if (r) r(ec);
  }
};

}  // namespace

namespace {

Task<void> wait_for_wake_impl(std::function<bool(std::function<void()>)> arm) {
  auto op = std::make_shared<WakeOp>();
  co_await asio::async_initiate<decltype(asio::use_awaitable), void(boost::system::error_code)>(
      [&](auto handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        // The wake may come from a thread that outlives the runtime.
        detail::ForeignCompletion<decltype(handler)> resume(std::move(handler));
        {
          std::lock_guard lk(op->mu);
          op->resume = [resume](boost::system::error_code ec) { resume.complete(ec); };
        }
        if (slot.is_connected()) {
          slot.assign([op](asio::cancellation_type) { op->fire(asio::error::operation_aborted); });
        }
        if (!arm([op] { op->fire({}); })) op->fire({});
      },
      asio::use_awaitable);
}

Task<void> run_blocking_impl(Runtime& rt, std::function<void()> fn) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&](auto handler) {
        auto ex = asio::get_associated_executor(handler);
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        rt.post_blocking([fn = std::move(fn), h, ex]() mutable {
          fn();
          asio::post(ex, [h]() mutable { (*h)(); });
        });
      },
      asio::use_awaitable);
}

}  // namespace

Task<void> wait_for_wake(std::function<bool(std::function<void()>)> arm) { return wait_for_wake_impl(std::move(arm)); }

Task<void> run_blocking_erased(Runtime& rt, std::function<void()> fn) { return run_blocking_impl(rt, std::move(fn)); }

}  // namespace korvane::net
