#pragma once
// Channels between tasks and the GUI thread. Plain C++: the GUI drains them with
// try_receive and never waits; tasks wait through channel_async.h.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::net {

namespace detail {

// One-shot wake callbacks registered by waiting tasks.
class Wakers {
 public:
  void add(std::function<void()> fn) { list_.push_back(std::move(fn)); }
  std::vector<std::function<void()>> take() { return std::exchange(list_, {}); }

 private:
  std::vector<std::function<void()>> list_;
};

inline void fire(std::vector<std::function<void()>> fns) {
  for (auto& f : fns) f();
}

template <class T>
struct ChannelState {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  std::size_t senders = 0;
  bool receiver_alive = true;
  Wakers data_waiters;
  Wakers space_waiters;

  bool full() const { return capacity != 0 && queue.size() >= capacity; }
};

}  // namespace detail

enum class SendResult { sent, full, closed };

// A default-constructed Sender or Receiver is attached to no channel: it behaves as the end
// of a closed, empty channel (sends fail as closed, receives find nothing), never as a fault.
template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { attach(); }
  Sender(const Sender& o) : s_(o.s_) { attach(); }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    release();
    s_ = std::move(o.s_);
    return *this;
  }
  ~Sender() { release(); }

  // Never blocks; on `full` the value is left untouched.
  SendResult try_send(T& value) {
    if (!s_) return SendResult::closed;
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lk(s_->mu);
      if (!s_->receiver_alive) return SendResult::closed;
      if (s_->full()) return SendResult::full;
      s_->queue.push_back(std::move(value));
      wake = s_->data_waiters.take();
    }
    s_->cv.notify_all();
    detail::fire(std::move(wake));
    return SendResult::sent;
  }

  // Unbounded channels never wait; bounded ones block this thread while full.
  // Tasks use async_send (channel_async.h) instead. False when the receiver is gone.
  bool send(T value) {
    if (!s_) return false;
    std::vector<std::function<void()>> wake;
    {
      std::unique_lock lk(s_->mu);
      s_->cv.wait(lk, [&] { return !s_->receiver_alive || !s_->full(); });
      if (!s_->receiver_alive) return false;
      s_->queue.push_back(std::move(value));
      wake = s_->data_waiters.take();
    }
    s_->cv.notify_all();
    detail::fire(std::move(wake));
    return true;
  }

  // Registers fn for when space may be free; false (fn dropped) when it already is.
  bool arm_space(std::function<void()> fn) {
    if (!s_) return false;
    std::lock_guard lk(s_->mu);
    if (!s_->receiver_alive || !s_->full()) return false;
    s_->space_waiters.add(std::move(fn));
    return true;
  }

  bool is_closed() const {
    if (!s_) return true;
    std::lock_guard lk(s_->mu);
    return !s_->receiver_alive;
  }

 private:
  void attach() {
    if (!s_) return;
    std::lock_guard lk(s_->mu);
    ++s_->senders;
  }
  void release() {
    if (!s_) return;
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lk(s_->mu);
      if (--s_->senders == 0) wake = s_->data_waiters.take();
    }
    s_->cv.notify_all();
    detail::fire(std::move(wake));
    s_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    s_ = std::move(o.s_);
    return *this;
  }
  ~Receiver() { close(); }

  std::optional<T> try_receive() {
    if (!s_) return std::nullopt;
    std::optional<T> out;
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lk(s_->mu);
      if (s_->queue.empty()) return std::nullopt;
      out.emplace(std::move(s_->queue.front()));
      s_->queue.pop_front();
      wake = s_->space_waiters.take();
    }
    s_->cv.notify_all();
    detail::fire(std::move(wake));
    return out;
  }

  // Blocks this thread; nothing once every sender is gone and the queue is drained.
  std::optional<T> receive() {
    if (!s_) return std::nullopt;
    {
      std::unique_lock lk(s_->mu);
      s_->cv.wait(lk, [&] { return !s_->queue.empty() || s_->senders == 0; });
    }
    return try_receive();
  }

  // True once every sender is gone and nothing is left to read.
  bool is_closed() const {
    if (!s_) return true;
    std::lock_guard lk(s_->mu);
    return s_->senders == 0 && s_->queue.empty();
  }

  std::size_t size() const {
    if (!s_) return 0;
    std::lock_guard lk(s_->mu);
    return s_->queue.size();
  }

  // Registers fn for when data (or the close) may be there; false when it already is.
  bool arm_ready(std::function<void()> fn) {
    if (!s_) return false;  // closed: ready now
    std::lock_guard lk(s_->mu);
    if (!s_->queue.empty() || s_->senders == 0) return false;
    s_->data_waiters.add(std::move(fn));
    return true;
  }

 private:
  void close() {
    if (!s_) return;
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lk(s_->mu);
      s_->receiver_alive = false;
      wake = s_->space_waiters.take();
    }
    s_->cv.notify_all();
    detail::fire(std::move(wake));
    s_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_unbounded() {
  auto s = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(s), Receiver<T>(s)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded(std::size_t capacity) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity == 0 ? 1 : capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

// ---- broadcast: every receiver sees every value; a lagging one loses the oldest ----

struct Lagged {
  std::uint64_t skipped = 0;
};

namespace detail {

template <class T>
struct BroadcastState {
  std::mutex mu;
  std::vector<std::optional<T>> ring;
  std::uint64_t next = 0;  // sequence number of the next value written
  bool closed = false;
  Wakers waiters;
};

}  // namespace detail

template <class T>
class BroadcastReceiver {
 public:
  BroadcastReceiver(std::shared_ptr<detail::BroadcastState<T>> s, std::uint64_t cursor)
      : s_(std::move(s)), cursor_(cursor) {}

  // A value, nothing (empty for now), or Lagged once after values were overwritten;
  // the read after a Lagged returns the oldest value still held.
  std::expected<std::optional<T>, Lagged> try_receive() {
    std::lock_guard lk(s_->mu);
    const std::uint64_t cap = s_->ring.size();
    if (cursor_ == s_->next) return std::optional<T>{};
    const std::uint64_t oldest = s_->next > cap ? s_->next - cap : 0;
    if (cursor_ < oldest) {
      Lagged l{oldest - cursor_};
      cursor_ = oldest;
      return std::unexpected(l);
    }
    std::optional<T> v = s_->ring[cursor_ % cap];
    ++cursor_;
    return v;
  }

  bool is_closed() const {
    std::lock_guard lk(s_->mu);
    return s_->closed && cursor_ == s_->next;
  }

  bool arm_ready(std::function<void()> fn) {
    std::lock_guard lk(s_->mu);
    if (cursor_ != s_->next || s_->closed) return false;
    s_->waiters.add(std::move(fn));
    return true;
  }

 private:
  std::shared_ptr<detail::BroadcastState<T>> s_;
  std::uint64_t cursor_;
};

template <class T>
class BroadcastSender {
 public:
  explicit BroadcastSender(std::size_t capacity = 256) : s_(std::make_shared<detail::BroadcastState<T>>()) {
    s_->ring.resize(capacity == 0 ? 1 : capacity);
  }
  BroadcastSender(BroadcastSender&&) noexcept = default;
  BroadcastSender& operator=(BroadcastSender&&) noexcept = default;
  ~BroadcastSender() {
    if (!s_) return;
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lk(s_->mu);
      s_->closed = true;
      wake = s_->waiters.take();
    }
    detail::fire(std::move(wake));
  }

  void send(T value) {
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lk(s_->mu);
      s_->ring[s_->next % s_->ring.size()] = std::move(value);
      ++s_->next;
      wake = s_->waiters.take();
    }
    detail::fire(std::move(wake));
  }

  // New receivers see only values sent after they subscribe.
  BroadcastReceiver<T> subscribe() {
    std::lock_guard lk(s_->mu);
    return BroadcastReceiver<T>(s_, s_->next);
  }

 private:
  std::shared_ptr<detail::BroadcastState<T>> s_;
};

// ---- latest-value cell: readers see only the most recent value ----

template <class T>
class LatestCell {
 public:
  LatestCell() : s_(std::make_shared<State>()) {}

  void set(T value) {
    std::lock_guard lk(s_->mu);
    s_->value = std::move(value);
    ++s_->version;
  }
  std::optional<T> get() const {
    std::lock_guard lk(s_->mu);
    return s_->value;
  }
  // Increases on every set; readers compare it to skip unchanged values.
  std::uint64_t version() const {
    std::lock_guard lk(s_->mu);
    return s_->version;
  }

 private:
  struct State {
    std::mutex mu;
    std::optional<T> value;
    std::uint64_t version = 0;
  };
  std::shared_ptr<State> s_;
};

}  // namespace korvane::net
