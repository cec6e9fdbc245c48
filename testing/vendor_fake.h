#pragma once
// Stock-data vendor double: REST paths with the vendor's quirks (error bodies inside 200
// answers, numbers as strings, "N/A"), credit accounting per minute, and the texts of the
// price websocket's events for scripting a TestWsServer.
#include "korvane-core/kit/clock.h"
#include "testing/http_server.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::testing {

class FakeVendorRest {
 public:
  explicit FakeVendorRest(std::string api_key = "test-key");
  ~FakeVendorRest() { server_.stop(); }

  TestHttpServer& server() { return server_; }
  std::string base_url() const { return server_.base_url(); }

  // "/quote": one symbol answers its object, several a keyed object; unknown symbols get
  // the vendor's 404 error object (inside a 200 answer).
  void set_quote(const std::string& symbol, std::string quote_json);
  // A quote with the usual fields, prices written as strings as the vendor does.
  static std::string quote_json(const std::string& symbol, double close, double previous_close, bool market_open);
  // "/time_series": the whole answer body for one symbol.
  void set_time_series(const std::string& symbol, std::string body);
  // Any other path: a fixed 200 body ("/market_state", "/stocks", "/symbol_search", ...).
  void set_body(const std::string& path, std::string body);
  // The next n answers of `path` are `reply`: 429, 5xx, slow answers, cut bodies.
  void inject(const std::string& path, Reply reply, std::size_t n);
  void clear_injected();
  // Answers 429 with the vendor's body once more than this many credits are asked for
  // within one minute of the first request (0: no limit).
  void set_credit_limit(std::uint32_t per_minute);
  // The clock of the credit minutes (tests share their manual clock with the client).
  void set_clock(std::shared_ptr<const kit::Clock> clock);

  std::uint64_t credits_spent() const { return credits_.load(); }
  std::size_t unauthorized() const { return unauthorized_.load(); }

 private:
  Reply answer(const RecordedRequest& req);
  bool authorised(const RecordedRequest& req) const;

  TestHttpServer server_;
  std::string api_key_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> quotes_;
  std::map<std::string, std::string> series_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::vector<Reply>> injected_;
  std::uint32_t credit_limit_ = 0;
  std::uint64_t window_credits_ = 0;
  std::int64_t window_start_ms_ = -1;
  std::shared_ptr<const kit::Clock> clock_ = kit::system_clock();
  std::atomic<std::uint64_t> credits_{0};
  std::atomic<std::size_t> unauthorized_{0};
};

// Price websocket events as the vendor writes them.
std::string vendor_price_event(const std::string& symbol, double price, double day_volume, std::int64_t ts_s);

}  // namespace korvane::testing
