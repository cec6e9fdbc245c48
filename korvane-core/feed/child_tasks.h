#pragma once
// Sub-tasks of one fetch: started on the caller's executor, their results collected as they
// finish. Include only from .cpp files (pulls in Asio's co_spawn).
#include "korvane-core/net/channel_async.h"
#include "korvane-core/net/runtime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace korvane::feed::detail {

// index, then the task's value, or the description of an abnormal end.
template <class R>
using ChildOutcome = std::pair<std::size_t, std::expected<R, std::string>>;

template <class R>
net::Task<void> child_body(net::Task<R> task, std::size_t index, net::Sender<ChildOutcome<R>> tx) {
  std::expected<R, std::string> out = std::unexpected(std::string("task cancelled"));
  try {
    auto op = std::move(task);
    out = co_await std::move(op);
  } catch (...) {
    out = std::unexpected(net::describe_exception(std::current_exception()));
  }
  ChildOutcome<R> msg{index, std::move(out)};
  tx.try_send(msg);
}

template <class R>
class ChildTasks {
 public:
  ChildTasks() {
    auto [tx, rx] = net::make_unbounded<ChildOutcome<R>>();
    tx_ = std::move(tx);
    rx_ = std::move(rx);
  }
  ~ChildTasks() { abandoned_->store(true); }

  // Set when the owner is gone; children check it between steps.
  std::shared_ptr<std::atomic<bool>> abandoned() const { return abandoned_; }

  void start(const boost::asio::any_io_executor& ex, net::Task<R> task, std::size_t index) {
    auto tx = tx_;
    boost::asio::co_spawn(ex, child_body<R>(std::move(task), index, std::move(tx)), boost::asio::detached);
  }

  net::Task<std::optional<ChildOutcome<R>>> next() { return net::async_receive(rx_); }

 private:
  net::Sender<ChildOutcome<R>> tx_;
  net::Receiver<ChildOutcome<R>> rx_;
  std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace korvane::feed::detail
