/*
 * Answers market-data requests with values computed from a base price per pair and a settable
 * clock, so the same request gives the same body until a setter changes something. Both
 * constructors register each endpoint under the spot and futures prefixes, and all routes lead to
 * answer(). There a queued injected reply wins, then exchangeInfo, then the symbol checks, then
 * the endpoint's own data. The setters and answer() share one mutex, so a test can change prices,
 * clock or failures while the server is running.
 */
#include "testing/fake_binance.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace korvane::testing {

namespace {

// Ties trade ids to time: id = ms / 100, so the default clock puts the newest trade at id
// 17'000'000'000.
constexpr std::int64_t kTradeSpacingMs = 100;

// The fallback covers only a missing parameter; text that is not a number reads as 0 through
// atoll.
std::int64_t num(const RecordedRequest& r, const char* key, std::int64_t fallback) {
  auto v = r.param(key);
  return v ? std::atoll(v->c_str()) : fallback;
}

Reply binance_error(int code, const char* msg, int status = 400) {
  return Reply::json(fmt::format(R"({{"code":{},"msg":"{}"}})", code, msg), status);
}

// A price that wanders deterministically with time.
double price_at(double base, std::int64_t t) { return base * (1.0 + 0.001 * static_cast<double>((t / 60'000) % 7)); }

}  // namespace

// The number before the last character is scaled by the unit: "15m" gives 15 * 60'000 = 900'000. A
// lone unit, an unknown unit or a non-numeric count gives 0, which klines refuses.
std::int64_t binance_interval_ms(const std::string& iv) {
  if (iv.size() < 2) return 0;
  const std::int64_t n = std::atoll(iv.substr(0, iv.size() - 1).c_str());
  switch (iv.back()) {
    case 's':
      return n * 1000;
    case 'm':
      return n * 60'000;
    case 'h':
      return n * 3'600'000;
    case 'd':
      return n * 86'400'000;
    case 'w':
      return n * 604'800'000;
    // Case matters here: "1m" is a minute, while "1M" is a fixed 30 days, not a calendar month.
    case 'M':
      return n * 2'592'000'000;
    default:
      return 0;
  }
}

FakeBinanceRest::FakeBinanceRest() { install(); }

FakeBinanceRest::FakeBinanceRest(const TestCa& ca) : server_(ca) { install(); }

void FakeBinanceRest::add_symbol(const std::string& pair, double price) {
  std::lock_guard lk(mu_);
  prices_[pair] = price;
}

void FakeBinanceRest::set_ticker_body(const std::string& pair, std::string body, int status) {
  std::lock_guard lk(mu_);
  ticker_bodies_[pair] = {status, std::move(body)};
}

void FakeBinanceRest::set_tick_size(const std::string& pair, std::string tick_text) {
  std::lock_guard lk(mu_);
  tick_texts_[pair] = std::move(tick_text);
}

void FakeBinanceRest::set_now(std::int64_t ms) {
  std::lock_guard lk(mu_);
  now_ = ms;
}

// Replies queue behind those already waiting for the endpoint. The key has no market prefix, so
// spot and futures requests drain the same queue.
void FakeBinanceRest::inject(const std::string& endpoint, Reply reply, int count) {
  std::lock_guard lk(mu_);
  auto& q = injected_[endpoint];
  for (int i = 0; i < count; ++i) q.push_back(reply);
}

void FakeBinanceRest::rate_limit(const std::string& endpoint, int count, int status) {
  inject(endpoint,
         status == 418
             ? binance_error(-1003, "Way too many requests; IP banned until 1700000060000.", 418)
             : binance_error(-1003, "Too many requests; current limit is 6000 request weight per 1 MINUTE.", status),
         count);
}

void FakeBinanceRest::install() {
  for (const char* base : {"/api/v3/", "/fapi/v1/"}) {
    for (const char* ep : {"ticker/24hr", "klines", "aggTrades", "trades", "exchangeInfo", "depth"}) {
      const std::string endpoint = ep;
      // The endpoint is captured by value because the handler outlives this loop. It also holds
      // `this`, which is why the destructor stops the server first.
      server_.get(std::string(base) + ep, [this, endpoint](const RecordedRequest& r) { return answer(endpoint, r); });
    }
  }
}

Reply FakeBinanceRest::answer(const std::string& endpoint, const RecordedRequest& req) {
  std::lock_guard lk(mu_);
  // Checked before any parameter, so an injected failure also answers a request without a valid
  // symbol. Each request uses up one entry.
  if (auto it = injected_.find(endpoint); it != injected_.end() && !it->second.empty()) {
    Reply r = it->second.front();
    it->second.erase(it->second.begin());
    return r;
  }
  if (endpoint == "exchangeInfo") {
    std::string symbols;
    for (const auto& [pair, price] : prices_) {
      if (!symbols.empty()) symbols += ',';
      // The last four characters are taken as the quote asset: "BTCUSDT" splits into "BTC" and
      // "USDT".
      const std::string quote = pair.size() > 4 ? pair.substr(pair.size() - 4) : "USDT";
      auto tick = tick_texts_.find(pair);
      symbols += fmt::format(
          R"({{"symbol":"{}","status":"TRADING","baseAsset":"{}","quoteAsset":"{}","filters":[{{"filterType":"LOT_SIZE","stepSize":"0.00001000"}},{{"filterType":"PRICE_FILTER","tickSize":"{}"}}]}})",
          pair, pair.substr(0, pair.size() - quote.size()), quote,
          tick == tick_texts_.end() ? std::string("0.01000000") : tick->second);
    }
    return Reply::json(fmt::format(R"({{"timezone":"UTC","serverTime":{},"symbols":[{}]}})", now_, symbols));
  }
  const auto symbol = req.param("symbol");
  if (!symbol) return binance_error(-1102, "Mandatory parameter 'symbol' was not sent, was empty/null, or malformed.");
  if (endpoint == "ticker/24hr") {
    // Looked up before the price table, so a pair that was never added can still have a ticker
    // body.
    if (auto it = ticker_bodies_.find(*symbol); it != ticker_bodies_.end())
      return Reply::json(it->second.second, it->second.first);
  }
  auto p = prices_.find(*symbol);
  if (p == prices_.end()) return binance_error(-1121, "Invalid symbol.");
  const double base = p->second;

  if (endpoint == "ticker/24hr") {
    return Reply::json(fmt::format(
        R"({{"symbol":"{}","priceChange":"{:.2f}","priceChangePercent":"1.250","weightedAvgPrice":"{:.2f}","lastPrice":"{:.2f}","lastQty":"0.5","openPrice":"{:.2f}","highPrice":"{:.2f}","lowPrice":"{:.2f}","volume":"12345.678","quoteVolume":"99999.0","openTime":{},"closeTime":{},"count":1000}})",
        *symbol, base * 0.0125, base, base, base / 1.0125, base * 1.02, base * 0.97, now_ - 86'400'000, now_));
  }
  if (endpoint == "klines") {
    const std::int64_t step = binance_interval_ms(req.param("interval").value_or(""));
    // A zero step must not get past this line: the modulo operations below divide by it.
    if (step <= 0) return binance_error(-1120, "Invalid interval.");
    const std::int64_t limit = std::clamp<std::int64_t>(num(req, "limit", 500), 1, 1000);
    std::int64_t end = std::min(num(req, "endTime", now_), now_);
    // Rounds down to a candle start. With the default clock and "1m" the remainder is 20'000, so
    // the newest candle opens at 1'699'999'980'000 and is still running.
    std::int64_t last_open = end - (end % step);
    std::int64_t first_open = last_open - (limit - 1) * step;
    if (auto st = req.param("startTime")) {
      first_open = std::atoll(st->c_str());
      // Rounds startTime up to the next candle start: 90'000 with a step of 60'000 becomes
      // 120'000, and an aligned time stays put. The limit then counts forward from there instead
      // of back from the end.
      first_open += (step - first_open % step) % step;
      last_open = std::min(last_open, first_open + (limit - 1) * step);
    }
    std::string rows;
    for (std::int64_t t = first_open; t <= last_open; t += step) {
      if (!rows.empty()) rows += ',';
      // The close is the price at the candle's last millisecond. Prices change once a minute, so a
      // one-minute candle opens and closes at the same price.
      const double o = price_at(base, t), c = price_at(base, t + step - 1);
      rows += fmt::format(R"([{},"{:.2f}","{:.2f}","{:.2f}","{:.2f}","10.5",{},"1000.0",42,"5.0","500.0","0"])", t, o,
                          std::max(o, c) * 1.001, std::min(o, c) * 0.999, c, t + step - 1);
    }
    return Reply::json("[" + rows + "]");
  }
  if (endpoint == "aggTrades" || endpoint == "trades") {
    const std::int64_t limit = std::clamp<std::int64_t>(num(req, "limit", 500), 1, 1000);
    std::int64_t first_id, last_id = now_ / kTradeSpacingMs;
    if (auto from = req.param("fromId")) {
      // Three ways to choose the id range: forward from an id, forward from a time, or the newest
      // `limit` trades.
      first_id = std::atoll(from->c_str());
      last_id = std::min(last_id, first_id + limit - 1);
    } else if (auto st = req.param("startTime")) {
      // Rounds up so that no trade before startTime is returned: 250 ms gives id 3, the trade at
      // 300 ms.
      first_id = (std::atoll(st->c_str()) + kTradeSpacingMs - 1) / kTradeSpacingMs;
      last_id = std::min(num(req, "endTime", now_) / kTradeSpacingMs, first_id + limit - 1);
    } else {
      last_id = std::min(last_id, num(req, "endTime", now_) / kTradeSpacingMs);
      first_id = last_id - limit + 1;
    }
    std::string rows;
    for (std::int64_t id = first_id; id <= last_id; ++id) {
      if (!rows.empty()) rows += ',';
      const std::int64_t t = id * kTradeSpacingMs;
      const bool maker = (id % 3) == 0;
      if (endpoint == "aggTrades") {
        // Each aggregate claims two raw trade ids, so aggregate 5 covers 10 and 11 and neighbours
        // leave no gap.
        rows += fmt::format(R"({{"a":{},"p":"{:.2f}","q":"0.010","f":{},"l":{},"T":{},"m":{},"M":true}})", id,
                            price_at(base, t), id * 2, id * 2 + 1, t, maker ? "true" : "false");
      } else {
        rows += fmt::format(
            R"({{"id":{},"price":"{:.2f}","qty":"0.010","quoteQty":"{:.4f}","time":{},"isBuyerMaker":{},"isBestMatch":true}})",
            id, price_at(base, t), price_at(base, t) * 0.01, t, maker ? "true" : "false");
      }
    }
    return Reply::json("[" + rows + "]");
  }
  // depth: futures serve at most 1000 levels and refuse larger limits
  const bool futures = req.path.rfind("/fapi/", 0) == 0;
  // Has to run before the clamp, which would otherwise turn an oversized futures limit into an
  // accepted one.
  if (futures && num(req, "limit", 100) > 1000)
    return binance_error(-1100, "Illegal characters found in parameter 'limit'.");
  const std::int64_t limit = std::clamp<std::int64_t>(num(req, "limit", 100), 1, 5000);
  std::string bids, asks;
  for (std::int64_t i = 0; i < limit; ++i) {
    if (i) {
      bids += ',';
      asks += ',';
    }
    // Levels step away from the base price by 0.01, best first, so the top bid and ask are 0.02
    // apart.
    bids += fmt::format(R"(["{:.2f}","{:.3f}"])", base - 0.01 * static_cast<double>(i + 1),
                        1.0 + static_cast<double>(i % 5));
    asks += fmt::format(R"(["{:.2f}","{:.3f}"])", base + 0.01 * static_cast<double>(i + 1),
                        1.0 + static_cast<double>(i % 4));
  }
  return Reply::json(fmt::format(R"({{"lastUpdateId":{},"bids":[{}],"asks":[{}]}})", now_ / 10, bids, asks));
}

}  // namespace korvane::testing
