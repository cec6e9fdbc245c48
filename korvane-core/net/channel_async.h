#pragma once
// Waiting on channels from tasks without blocking a runtime thread. Operations are made
// before their co_await: g++ 12 mishandles class-type temporaries across a suspension.
#include "korvane-core/net/channel.h"
#include "korvane-core/net/runtime.h"

namespace korvane::net {

namespace detail {

template <class T>
Task<bool> async_send_impl(Sender<T>& tx, T value) {
  for (;;) {
    switch (tx.try_send(value)) {
      case SendResult::sent:
        co_return true;
      case SendResult::closed:
        co_return false;
      case SendResult::full:
        break;
    }
    auto op = wait_for_wake([&](std::function<void()> wake) { return tx.arm_space(std::move(wake)); });
    co_await std::move(op);
  }
}

}  // namespace detail

// Waits while the channel is full; false when the receiver is gone.
template <class T>
Task<bool> async_send(Sender<T>& tx, T value) {
  return detail::async_send_impl<T>(tx, std::move(value));
}

// Nothing once every sender is gone and the queue is drained.
template <class T>
Task<std::optional<T>> async_receive(Receiver<T>& rx) {
  for (;;) {
    if (auto v = rx.try_receive()) co_return v;
    if (rx.is_closed()) co_return std::nullopt;
    auto op = wait_for_wake([&](std::function<void()> wake) { return rx.arm_ready(std::move(wake)); });
    co_await std::move(op);
  }
}

}  // namespace korvane::net
