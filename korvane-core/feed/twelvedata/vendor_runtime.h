#pragma once
// The process-wide vendor runtime: the shared client, the quote scheduler's channels, the
// watched symbols and the catalog cache, built once at start-up.
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/feed/twelvedata/reference_requests.h"
#include "korvane-core/feed/twelvedata/scheduler.h"

#include <optional>

namespace korvane::twelvedata {

struct VendorSchedulerHandle {
  net::Sender<SchedulerCommand> commands;
  std::shared_ptr<net::BroadcastSender<QuoteTick>> quotes;
  std::shared_ptr<net::BroadcastSender<MarketStateEvent>> market_states;
  WatchedSymbols watched;
};

struct TwelvedataRuntime {
  net::Runtime* handle = nullptr;
  TwelvedataClient client;
  VendorSchedulerHandle scheduler;
  CatalogCacheRef catalog_cache;
};

// Sending ends of the quote-update and market-state-update channels (capacity 256 each).
TwelvedataEvents vendor_update_channels();
VendorSchedulerHandle start_vendor_scheduler(TwelvedataClient client, net::Runtime& handle);

// Reads TWELVEDATA_API_KEY, KORVANE_BROKER_URL and TWELVEDATA_PLAN; none when neither a key
// nor a relay is available or the client cannot be built.
std::optional<TwelvedataRuntime> start_twelvedata_runtime(net::Runtime& handle);

// Fills the process-wide cell once; later calls (and callers arriving meanwhile) find it filled.
void init_twelvedata_runtime(net::Runtime& handle);
// None before the cell is filled or when it holds none; never waits.
std::optional<TwelvedataRuntime> twelvedata_runtime_handle();

}  // namespace korvane::twelvedata
