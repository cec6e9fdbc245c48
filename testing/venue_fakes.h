#pragma once
// REST doubles of Bybit, OKX, BitMEX and Bitfinex: candle history generated for any symbol from
// one span of bar times, in each venue's page form, plus injected replies for tickers, lists
// and failures. mount_relay adds the relay's "/v1/<venue>/candles" form to a relay double.
#include "testing/fake_relay.h"
#include "testing/http_server.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

// Bar at open time t (of bar length step): open 100 + (t / step) % 50, high +2, low -1,
// close +0.5, volume 10.
struct FakeBar {
  std::int64_t time = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
};
FakeBar fake_bar(std::int64_t time, std::int64_t step);

class FakeVenueRest {
 public:
  FakeVenueRest();
  // Each venue stops the server in its own destructor: handlers call its overrides.
  virtual ~FakeVenueRest() { server_.stop(); }
  FakeVenueRest(const FakeVenueRest&) = delete;
  FakeVenueRest& operator=(const FakeVenueRest&) = delete;

  TestHttpServer& server() { return server_; }
  std::string base_url() const { return server_.base_url(); }

  // Bars exist at every multiple of the requested bar length within [first, last] (open times).
  void set_history(std::int64_t first_ms, std::int64_t last_ms);
  // The next n requests to `path` (exchange or relay path) get `reply` instead; a reply with
  // status 0 lets its request through, so a failure can be aimed at a later page.
  void inject(const std::string& path, Reply reply, std::size_t n = 1);
  // A fixed answer for a path (tickers, instrument lists).
  void set(const std::string& path, Reply reply);

  // Adds the relay's candle route for this venue to `relay`.
  virtual void mount_relay(FakeRelayRest& relay) = 0;

 protected:
  // Open times, newest first, of at most `limit` bars of length `step` with time <= newest.
  std::vector<std::int64_t> bars_newest_first(std::int64_t step, std::optional<std::int64_t> newest,
                                              std::size_t limit) const;
  // Wraps a handler so that injected replies come first.
  Handler with_injection(std::string path, Handler h);
  void route(const std::string& path, Handler h);

  TestHttpServer server_;

 private:
  mutable std::mutex mu_;
  std::int64_t first_ = 0;
  std::int64_t last_ = -1;
  std::map<std::string, std::deque<Reply>> injected_;
};

// "/v5/market/kline" (newest first, "end" inclusive, limit up to 1000).
class FakeBybitRest final : public FakeVenueRest {
 public:
  FakeBybitRest();
  ~FakeBybitRest() override { server_.stop(); }
  void mount_relay(FakeRelayRest& relay) override;
};

// "/api/v5/market/candles" (newest first, "after" exclusive, limit up to 300, nine-text rows).
class FakeOkxRest final : public FakeVenueRest {
 public:
  FakeOkxRest();
  ~FakeOkxRest() override { server_.stop(); }
  void mount_relay(FakeRelayRest& relay) override;
  // The newest bar of the history is still forming (confirm flag "0").
  void set_forming_newest(bool on);

 private:
  std::atomic<bool> forming_{false};
};

// "/api/v1/trade/bucketed" (reverse=true, endTime RFC 3339 on the bucket stamp, which is the
// end of the bin, count up to 1000). The relay form answers {"candles": rows} by open time.
class FakeBitmexRest final : public FakeVenueRest {
 public:
  FakeBitmexRest();
  ~FakeBitmexRest() override { server_.stop(); }
  void mount_relay(FakeRelayRest& relay) override;
};

// "/v2/candles/trade:{tf}:{symbol}/hist" (newest first, "end" inclusive, limit up to 10000,
// rows [time, open, close, high, low, volume]). Relay form {"candles": rows by open time}.
class FakeBitfinexRest final : public FakeVenueRest {
 public:
  FakeBitfinexRest();
  ~FakeBitfinexRest() override { server_.stop(); }
  void mount_relay(FakeRelayRest& relay) override;
};

}  // namespace korvane::testing
