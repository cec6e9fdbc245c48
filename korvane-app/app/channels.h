#pragma once
// The channels and jobs between background tasks and the frame update. The App keeps both
// ends of each channel: tasks get copies of the sending end, the frame update drains the
// receiving end once per frame without waiting. Holding a sender here means no channel ever
// reports that all senders are gone while the App lives. Jobs (history loads) are handles
// whose results the frame takes the same way.
#include <cstddef>
#include <utility>

#include "korvane-app/app/task_messages.h"
#include "korvane-core/kit/job.h"
#include "korvane-core/net/channel.h"

namespace korvane::app {

struct CloudEvent;

struct Channels {
  Channels();  // creates every pair
  ~Channels();
  Channels(Channels&&) noexcept;
  Channels& operator=(Channels&&) noexcept;

  net::Sender<CloudEvent> event_tx;
  net::Receiver<CloudEvent> event_rx;
  kit::JobList<HistoryOutcome> history_jobs;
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
