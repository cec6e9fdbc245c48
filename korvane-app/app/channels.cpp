/*
 * Creates the event, footprint and backfill channels as connected pairs, replacing the
 * default-made sender and receiver members with the two ends of one unbounded channel.
 */
#include "korvane-app/app/channels.h"

#include "korvane-app/app/cloud_event.h"
#include "korvane-app/app/task_messages.h"

namespace korvane::app {

namespace {

template <class T>
void make_pair(net::Sender<T>& tx, net::Receiver<T>& rx, std::size_t capacity = 0) {
  auto [s, r] = capacity == 0 ? net::make_unbounded<T>() : net::make_bounded<T>(capacity);
  tx = std::move(s);
  rx = std::move(r);
}

}  // namespace

Channels::Channels() {
  make_pair(footprint_tx, footprint_rx);
  make_pair(backfill_tx, backfill_rx);
  make_pair(event_tx, event_rx);
}

// Defaulted here, where CloudEvent is a complete type; the header only declares it.
Channels::~Channels() = default;
Channels::Channels(Channels&&) noexcept = default;
Channels& Channels::operator=(Channels&&) noexcept = default;

}  // namespace korvane::app
