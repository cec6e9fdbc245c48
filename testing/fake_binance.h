#pragma once
// Binance REST double: "/api/v3" (spot) and "/fapi/v1" (futures) on one local server, with
// synthetic data from a fixed clock, the exchange's error bodies, and injected failures.
#include "testing/http_server.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace korvane::testing {

// Milliseconds of a kline interval text ("1m", "4h", "1M"); 0 when it is not one.
std::int64_t binance_interval_ms(const std::string& interval);

class FakeBinanceRest {
 public:
  FakeBinanceRest();
  explicit FakeBinanceRest(const TestCa& ca);
  ~FakeBinanceRest() { server_.stop(); }

  TestHttpServer& server() { return server_; }
  std::string base_url() const { return server_.base_url(); }

  // Symbols answered (both markets); others get {"code":-1121,"msg":"Invalid symbol."} with 400.
  void add_symbol(const std::string& pair, double price);
  // The PRICE_FILTER tickSize text of one pair in exchangeInfo (else "0.01000000").
  void set_tick_size(const std::string& pair, std::string tick_text);
  // Replaces the 24-hour ticker body of one pair.
  void set_ticker_body(const std::string& pair, std::string body, int status = 200);
  // "Now" of the synthetic data, ms since the epoch; trades are 100 ms apart.
  void set_now(std::int64_t ms);
  // The next `count` requests of `endpoint` (e.g. "klines", either market) get this reply.
  void inject(const std::string& endpoint, Reply reply, int count = 1);
  // 429 with the exchange's rate-limit body (418 for a ban), `count` times.
  void rate_limit(const std::string& endpoint, int count = 1, int status = 429);

 private:
  void install();
  Reply answer(const std::string& endpoint, const RecordedRequest& req);

  TestHttpServer server_;
  std::mutex mu_;
  std::map<std::string, double> prices_;
  std::map<std::string, std::pair<int, std::string>> ticker_bodies_;
  std::map<std::string, std::string> tick_texts_;
  std::map<std::string, std::vector<Reply>> injected_;
  std::int64_t now_ = 1'700'000'000'000;
};

}  // namespace korvane::testing
