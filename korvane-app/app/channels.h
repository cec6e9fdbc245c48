#pragma once
// The five channels between background tasks and the frame update. The App keeps both ends
// of each: tasks get copies of the sending end, the frame update drains the receiving end
// once per frame without waiting. Holding a sender here means no channel ever reports that
// all senders are gone while the App lives.
#include <cstddef>
#include <utility>

#include "korvane-core/net/channel.h"

namespace korvane::app {

struct CloudEvent;
struct HistoryResult;
struct ChartNotice;
struct FootprintHistoryMessage;
struct BackfillResult;

inline constexpr std::size_t kHistoryChannelCapacity = 32;

struct Channels {
  Channels();  // creates every pair
  ~Channels();
  Channels(Channels&&) noexcept;
  Channels& operator=(Channels&&) noexcept;

  net::Sender<CloudEvent> event_tx;
  net::Receiver<CloudEvent> event_rx;
  net::Sender<HistoryResult> history_tx;  // bounded: a sending task waits while full
  net::Receiver<HistoryResult> history_rx;
  net::Sender<ChartNotice> notice_tx;
  net::Receiver<ChartNotice> notice_rx;
  net::Sender<FootprintHistoryMessage> footprint_tx;
  net::Receiver<FootprintHistoryMessage> footprint_rx;
  net::Sender<BackfillResult> backfill_tx;
  net::Receiver<BackfillResult> backfill_rx;
};

// Takes every message waiting on `rx` without blocking and hands each to `apply`, in
// arrival order; messages that arrive meanwhile are taken in the same call. Returns the count.
template <class T, class F>
std::size_t drain_channel(net::Receiver<T>& rx, F&& apply) {
  std::size_t n = 0;
  while (auto msg = rx.try_receive()) {
    apply(std::move(*msg));
    ++n;
  }
  return n;
}

}  // namespace korvane::app
