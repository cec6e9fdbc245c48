#pragma once
// Hands a result from a thread outside the runtime (a client's own I/O thread, a waker) back
// to the task awaiting it. The parked handler belongs to its io_context, not to the foreign
// thread: when the context shuts down first, the handler is unwound there and a late result
// is dropped, so nothing is ever posted to, or unwound on, a context that is gone.
// Internal to net/: it exposes Asio.
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace korvane::net::detail {

// One per io_context: the handlers parked on it, dropped when it shuts down.
class CompletionGate final : public boost::asio::execution_context::service {
 public:
  inline static boost::asio::execution_context::id id;

  struct State {
    std::mutex mu;
    bool open = true;
    std::uint64_t next = 1;
    std::unordered_map<std::uint64_t, std::shared_ptr<void>> parked;
  };

  explicit CompletionGate(boost::asio::execution_context& ctx)
      : boost::asio::execution_context::service(ctx), state_(std::make_shared<State>()) {}

  const std::shared_ptr<State>& state() const { return state_; }

 private:
  void shutdown() override {
    std::unordered_map<std::uint64_t, std::shared_ptr<void>> dropped;
    {
      std::lock_guard lk(state_->mu);
      state_->open = false;
      dropped.swap(state_->parked);
    }
    // Destroyed outside the lock, while the context still takes the unwinding they post.
    dropped.clear();
  }

  std::shared_ptr<State> state_;
};

// Copyable ticket for one parked handler; complete() may be called from any thread, once.
// When the last copy goes uncompleted, the handler is unwound on its context like any
// abandoned operation.
template <class Handler>
class ForeignCompletion {
 public:
  explicit ForeignCompletion(Handler handler) {
    auto ex = boost::asio::get_associated_executor(handler);
    auto& ctx = boost::asio::query(ex, boost::asio::execution::context);
    auto state = boost::asio::use_service<CompletionGate>(ctx).state();
    auto box = std::make_shared<Handler>(std::move(handler));
    std::lock_guard lk(state->mu);
    if (!state->open) return;  // box unwinds here, on the caller's (runtime) thread
    const auto id = state->next++;
    state->parked.emplace(id, std::move(box));
    ticket_ = std::make_shared<Ticket>(std::move(state), id);
  }

  template <class... Args>
  void complete(Args&&... args) const {
    if (!ticket_) return;
    auto& state = *ticket_->state;
    // Posted under the lock: the context cannot shut down between the check and the post.
    std::lock_guard lk(state.mu);
    auto box = std::static_pointer_cast<Handler>(ticket_->take());
    if (!box) return;
    auto ex = boost::asio::get_associated_executor(*box);
    boost::asio::post(ex,
                      [box = std::move(box), ... a = std::forward<Args>(args)]() mutable { (*box)(std::move(a)...); });
  }

 private:
  struct Ticket {
    std::shared_ptr<CompletionGate::State> state;
    std::uint64_t id;
    Ticket(std::shared_ptr<CompletionGate::State> s, std::uint64_t i) : state(std::move(s)), id(i) {}
    // Caller holds state->mu.
    std::shared_ptr<void> take() {
      auto it = state->parked.find(id);
      if (it == state->parked.end()) return {};
      auto box = std::move(it->second);
      state->parked.erase(it);
      return box;
    }
    ~Ticket() {
      // Unwinding only posts to the context, which is open while the lock is held.
      std::lock_guard lk(state->mu);
      take();
    }
  };

  std::shared_ptr<Ticket> ticket_;
};

}  // namespace korvane::net::detail
