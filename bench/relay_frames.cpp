// Relay trade frames decoded and applied to a routed symbol's ring, tape and ticker, on one core.
// The simdjson peer is in peers/relay_frames_simdjson.cpp.
#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/feed/relay/broker_router.h"
#include "peers/relay_frames_frames.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstring>
#include <vector>

using namespace korvane;
using namespace relay_bench;

std::vector<std::string> relay_bench::trade_frames(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(fmt::format(R"({{"ev":"trade","sym":"BTCUSDT","p":{},"v":{},"ts":{},"is_buy":{},"venue":"binance"}})",
                              40000.0 + static_cast<double>(i % 997) * 0.5, 0.001 * static_cast<double>(i % 13 + 1),
                              1700000000000 + static_cast<std::int64_t>(i), i % 2 ? "true" : "false"));
  return out;
}

namespace {

void BM_RelayTradeDecode(benchmark::State& state) {
  const auto frames = trade_frames(1024);
  std::size_t i = 0;
  for (auto _ : state) {
    auto f = relay::decode_server_frame(frames[i++ & 1023]);
    benchmark::DoNotOptimize(f);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_RelayTradeDecode);

void BM_RelayTradeDecodeAndApply(benchmark::State& state) {
  const auto frames = trade_frames(1024);
  relay::BrokerRouter router;
  auto targets = feed::live_targets_new();
  targets.latest_quote->set(feed::Ticker24h{"BTCUSDT", 40000, 0, 0, 0, 0});
  router.routes->insert(
      "BTCUSDT", relay::BrokerRoute{targets.trade_ring, targets.latest_quote, targets.trade_tape, targets.order_book});
  const auto sink = relay::broker_event_sink(router);
  std::size_t i = 0;
  market::Trade t;
  for (auto _ : state) {
    auto f = relay::decode_server_frame(frames[i & 1023]);
    if (f) relay::dispatch_server_frame(std::move(*f), sink);
    // The frame update drains the ring; here a drain every 64k frames keeps it from filling.
    if ((++i & 0xFFFF) == 0)
      while (market::trade_ring_try_pop(*targets.trade_ring, t)) {
      }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_RelayTradeDecodeAndApply);

// A snapshot frame's recent trades routed to a symbol with ring, tape and ticker (the route
// inserted as the application does, so with a lane of its own). Arg 1 routes the frame's trades
// as one event; arg 0 routes them one event each, as the relay's snapshot was routed before.
void BM_RelaySnapshotTradesApply(benchmark::State& state) {
  const bool batched = state.range(0) != 0;
  constexpr std::size_t kTradesPerFrame = 64;
  relay::BrokerRouter router;
  auto targets = feed::live_targets_new();
  targets.latest_quote->set(feed::Ticker24h{"BTCUSDT", 40000, 0, 0, 0, 0});
  relay::broker_route_insert(
      router, "BTCUSDT",
      relay::BrokerRoute{targets.trade_ring, targets.latest_quote, targets.trade_tape, targets.order_book});
  std::int64_t ts = 1700000000000;
  market::Trade t;
  std::size_t frames = 0;
  for (auto _ : state) {
    relay::broker_event::Trades batch{"BTCUSDT", {}};
    for (std::size_t k = 0; k < kTradesPerFrame; ++k)
      batch.trades.push_back(relay::broker_event::Trade{"BTCUSDT", 40000.0 + static_cast<double>(k % 7) * 0.5, 0.01,
                                                        ++ts, k % 2 == 0, std::nullopt, true});
    if (batched) {
      relay::handle_broker_event(router, std::move(batch));
    } else {
      for (auto& one : batch.trades) relay::handle_broker_event(router, std::move(one));
    }
    if ((++frames & 0x3FF) == 0)
      while (market::trade_ring_try_pop(*targets.trade_ring, t)) {
      }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTradesPerFrame));
}
BENCHMARK(BM_RelaySnapshotTradesApply)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
