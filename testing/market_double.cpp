/*
 * Stands in for a crypto exchange, a stock-data vendor, a news site and a token-checked relay, all
 * fed from one synthetic market. Prices come from path_price, a pure function of a base price and
 * the clock, so REST history and the pushed stream agree without sharing stored data. The
 * constructor fills the doubles, hooks up their routes and then starts a thread running play(),
 * which reads subscriptions from the relay and pushes trades and book snapshots back through it.
 * REST handlers get at the shared state through Impl, which therefore has to outlive both the
 * thread and the servers' handlers.
 */
#include "testing/market_double.h"

#include <httplib.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <thread>

#include "testing/fake_binance.h"
#include "testing/http_server.h"
#include "testing/relay_ws.h"
#include "testing/stock_fixtures.h"
#include "testing/vendor_fake.h"

namespace korvane::testing {

namespace {

using namespace std::chrono_literals;

// Wall-clock time, not a steady clock, because bar opens and trade ids are computed from epoch
// milliseconds.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Scrambles the bits so that neighbouring keys give unrelated results; the products wrap modulo
// 2^64 by design. Zero maps to zero, so noise(0) is exactly -1.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

constexpr std::string_view kFuturesPrefix = "BINANCE-FUTURES:";

// The price an instrument trades near, by its exact text, as a relay that keeps texts apart
// prices them: "BTC" is not "BTCUSDT", so a chart that mixes two texts shows two prices.
double base_price(const std::string& instrument) {
  // The transparent std::less<> lets the map be searched with a string_view, which the prefix
  // lookup below needs.
  static const std::map<std::string, double, std::less<>> kBases = {{"BTCUSDT", 42000.0}, {"ETHUSDT", 2200.0},
                                                                    {"SOLUSDT", 100.0},   {"BNBUSDT", 300.0},
                                                                    {"XRPUSDT", 0.6},     {"DOGEUSDT", 0.08}};
  // The exact text is tried before the prefix is stripped, so BTCUSDT gives 42000 while its
  // prefixed form gives 42000 * 1.0005 = 42021.
  if (auto it = kBases.find(instrument); it != kBases.end()) return it->second;
  std::string_view text = instrument;
  // A perpetual trades a little above its spot pair.
  if (text.starts_with(kFuturesPrefix))
    if (auto it = kBases.find(text.substr(kFuturesPrefix.size())); it != kBases.end()) return it->second * 1.0005;
  // Any other text gets a stable price from 10.00 to 109.99. A prefixed pair that is not in the
  // table is hashed with its prefix, so its price is unrelated to that of the bare pair.
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : instrument) h = (h ^ c) * 1099511628211ULL;
  return 10.0 + static_cast<double>(mix(h) % 10000) / 100.0;
}

// The venue's price step of an instrument (a perpetual's as its spot pair's here), as its list
// gives it; the book's levels sit on it.
struct Step {
  // The text goes into the exchange's symbol list and the number spaces the streamed book, so the
  // two must state the same value.
  const char* tick_text;
  double tick;
};
Step price_step(std::string_view instrument) {
  // Shortens the local view; the caller's string is untouched.
  if (instrument.starts_with(kFuturesPrefix)) instrument.remove_prefix(kFuturesPrefix.size());
  if (instrument == "XRPUSDT") return {"0.00010000", 0.0001};
  if (instrument == "DOGEUSDT") return {"0.00001000", 0.00001};
  return {"0.01000000", 0.01};
}

// The instrument a REST request names: its pair, marked as futures on the futures market.
std::string rest_instrument(const RecordedRequest& r, bool futures) {
  // A request without a symbol still gets an instrument text, and base_price then hashes whatever
  // that text is instead of failing.
  const std::string symbol = r.param("symbol").value_or("");
  return futures ? std::string(kFuturesPrefix) + symbol : symbol;
}

// A repeatable number in [-1, 1] for an integer key.
double noise(std::int64_t k) { return static_cast<double>(mix(static_cast<std::uint64_t>(k)) % 20001) / 10000.0 - 1.0; }

// The market's price at t: slow swings with a little jitter, the same for history and stream.
double path_price(double base, std::int64_t t) {
  // The three sines repeat after about 145, 45 and 14 minutes. Their weights and the jitter's add
  // up to 0.0084, so a base of 42000 stays within about 353 of itself.
  const double x = static_cast<double>(t) / 60'000.0;  // minutes
  // Jitter is drawn per 15-second slot and blended linearly into the next slot's value. At a slot
  // boundary f returns to 0 just as k moves on, so the price has no jumps.
  const double q = x * 4.0, f = q - std::floor(q);
  const auto k = static_cast<std::int64_t>(std::floor(q));
  const double jitter = noise(k) * (1.0 - f) + noise(k + 1) * f;
  return base * (1.0 + 0.004 * std::sin(x / 23.0) + 0.0025 * std::sin(x / 7.1 + 1.3) +
                 0.0012 * std::sin(x / 2.3 + 0.7) + 0.0007 * jitter);
}

constexpr std::int64_t kDoubleTradeSpacingMs = 500;

// Bars of the price path, as the exchange's kline rows.
std::string kline_rows(double base, std::int64_t step, std::int64_t first_open, std::int64_t last_open) {
  std::string rows;
  // The step must be positive or this loop would not end; path_reply refuses other intervals
  // first. A first_open past last_open gives an empty list.
  for (std::int64_t t = first_open; t <= last_open; t += step) {
    double hi = 0, lo = 1e300;
    // Nine samples, both ends included, estimate the extremes: a one-minute bar is sampled every
    // 7.5 seconds. The starting values 0 and 1e300 give way to the first sample because prices are
    // positive.
    for (int i = 0; i <= 8; ++i) {
      const double p = path_price(base, t + step * i / 8);
      hi = std::max(hi, p);
      lo = std::min(lo, p);
    }
    // The close is read one millisecond before the next bar opens, so consecutive bars join up.
    // The path can be evaluated ahead of the clock, so a bar that is still forming already carries
    // its final figures.
    const double o = path_price(base, t), c = path_price(base, t + step - 1);
    // Wicks and volume are keyed by the open time with different offsets, so they vary
    // independently yet come out the same whenever the bar is requested again.
    hi += base * 0.0002 * std::fabs(noise(t + 1));
    lo -= base * 0.0002 * std::fabs(noise(t + 2));
    const double vol = 5.0 + 20.0 * std::fabs(noise(t + 3));
    if (!rows.empty()) rows += ',';
    // Quote volume is approximated as volume times the open, and half the volume is reported as
    // taker buys.
    rows += fmt::format(R"([{},"{:.10g}","{:.10g}","{:.10g}","{:.10g}","{:.4f}",{},"{:.2f}",42,"{:.4f}","0","0"])", t,
                        o, hi, lo, c, vol, t + step - 1, vol * o, vol / 2);
  }
  return "[" + rows + "]";
}

// Aggregated trades of the price path, one every kDoubleTradeSpacingMs, id = time / spacing.
std::string agg_trade_rows(double base, std::int64_t first_id, std::int64_t last_id) {
  std::string rows;
  for (std::int64_t id = first_id; id <= last_id; ++id) {
    // The id alone fixes time, price, side and size, so overlapping pages return identical trades:
    // id 10 is at 5000 ms in any request.
    const std::int64_t t = id * kDoubleTradeSpacingMs;
    // The multipliers 7, 11 and 13 give price, side and size separate noise keys for the same id.
    const double p = path_price(base, t) + base * 0.0001 * noise(id * 7);
    const bool maker = noise(id * 11) < 0.0;
    if (!rows.empty()) rows += ',';
    // First and last trade id both equal the aggregate's id, so each row stands for a single
    // trade.
    rows += fmt::format(R"({{"a":{},"p":"{:.10g}","q":"{:.4f}","f":{},"l":{},"T":{},"m":{},"M":true}})", id, p,
                        0.01 + 0.4 * std::fabs(noise(id * 13)), id, id, t, maker ? "true" : "false");
  }
  return "[" + rows + "]";
}

std::int64_t query_num(const RecordedRequest& r, const char* key, std::int64_t fallback) {
  auto v = r.param(key);
  // Text that does not start with a number reads as 0 rather than the fallback, so a limit of
  // "abc" is then clamped to 1.
  return v ? std::atoll(v->c_str()) : fallback;
}

// Klines ("klines") and aggregated trades ("aggTrades") of the price path up to now, for the
// exchange's routes and the relay's alike.
std::optional<Reply> path_reply(std::string_view what, const RecordedRequest& r, bool futures) {
  const std::string symbol = r.param("symbol").value_or("");
  const double base = base_price(rest_instrument(r, futures));
  const std::int64_t now = now_ms();
  if (what == "klines") {
    // The check on the next line also protects the remainders and the loop further on, which need
    // a positive step.
    const std::int64_t step = binance_interval_ms(r.param("interval").value_or(""));
    if (step <= 0) return Reply::json(R"({"code":-1120,"msg":"Invalid interval."})", 400);
    const std::int64_t limit = std::clamp<std::int64_t>(query_num(r, "limit", 500), 1, 1000);
    // Capping at now keeps bars that have not opened yet out of the answer, even when endTime lies
    // in the future.
    const std::int64_t end = std::min(query_num(r, "endTime", now), now);
    // Without a start, the newest bars are returned: with a step of 60000, an end of 150000 and a
    // limit of 2, the opens are 60000 and 120000.
    std::int64_t last_open = end - end % step, first_open = last_open - (limit - 1) * step;
    if (auto st = r.param("startTime")) {
      first_open = std::atoll(st->c_str());
      // Rounds the start up to a bar open: 61000 with a step of 60000 gains 59000 and becomes
      // 120000. The outer remainder makes the addition zero when the start is already aligned.
      first_open += (step - first_open % step) % step;
      // With a start given, the limit counts forward from it, so a long range yields its oldest
      // bars and the client pages onwards.
      last_open = std::min(last_open, first_open + (limit - 1) * step);
    }
    return Reply::json(kline_rows(base, step, first_open, last_open));
  }
  if (what == "aggTrades") {
    const std::int64_t limit = std::clamp<std::int64_t>(query_num(r, "limit", 500), 1, 1000);
    std::int64_t first_id = 0, last_id = now / kDoubleTradeSpacingMs;
    // fromId takes precedence over the time parameters; startTime and endTime are not read in this
    // branch.
    if (auto from = r.param("fromId")) {
      first_id = std::atoll(from->c_str());
      last_id = std::min(last_id, first_id + limit - 1);
    } else if (auto st = r.param("startTime")) {
      // Rounds up so that no trade precedes the start: 1001 gives id 3 at 1500 ms, while 1000
      // gives id 2 at exactly 1000 ms.
      first_id = (std::atoll(st->c_str()) + kDoubleTradeSpacingMs - 1) / kDoubleTradeSpacingMs;
      last_id = std::min({last_id, query_num(r, "endTime", now) / kDoubleTradeSpacingMs, first_id + limit - 1});
    } else {
      last_id = std::min(last_id, query_num(r, "endTime", now) / kDoubleTradeSpacingMs);
      // Both ends are inclusive, hence the + 1: a last id of 100 with a limit of 10 gives 91 to
      // 100.
      first_id = last_id - limit + 1;
    }
    return Reply::json(agg_trade_rows(base, first_id, last_id));
  }
  if (what == "ticker/24hr") {
    // The last price follows the path: the terminal's ticker poll moves the forming candle to it.
    const double last = path_price(base, now), open = path_price(base, now - 86'400'000);
    // High and low are set 1% beyond the larger and smaller of the two end prices, not searched
    // for along the path.
    return Reply::json(fmt::format(
        R"({{"symbol":"{}","priceChange":"{:.2f}","priceChangePercent":"{:.3f}","weightedAvgPrice":"{:.2f}","lastPrice":"{:.2f}","lastQty":"0.5","openPrice":"{:.2f}","highPrice":"{:.2f}","lowPrice":"{:.2f}","volume":"12345.678","quoteVolume":"99999.0","openTime":{},"closeTime":{},"count":1000}})",
        symbol, last - open, 100.0 * (last - open) / open, (last + open) / 2, last, open, std::max(last, open) * 1.01,
        std::min(last, open) * 0.99, now - 86'400'000, now));
  }
  // Empty means the name is not one of the three above; the relay's fallback relies on this to go
  // on to its other paths.
  return std::nullopt;
}

// Finds a string member by plain text search, without parsing JSON. It expects no blank after the
// colon, and a missing, non-string or unterminated value comes back empty, which play() treats as
// nothing to act on.
std::string field(const std::string& msg, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  auto at = msg.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  auto end = msg.find('"', at);
  return end == std::string::npos ? std::string() : msg.substr(at, end - at);
}

// Relay REST paths the exchange double answers.
const std::map<std::string, std::string> kRestPaths = {{"/v1/exchange_info", "exchangeInfo"}};

// The vendor routes of the windows the stock fixtures leave out: market movers, the ETF and
// forex catalogues.
constexpr const char* kEtfs = R"({"data":[
  {"symbol":"SPY","name":"SPDR S&P 500 ETF Trust","currency":"USD","exchange":"NYSE","mic_code":"ARCX","country":"United States"},
  {"symbol":"QQQ","name":"Invesco QQQ Trust","currency":"USD","exchange":"NASDAQ","mic_code":"XNMS","country":"United States"},
  {"symbol":"IWM","name":"iShares Russell 2000 ETF","currency":"USD","exchange":"NYSE","mic_code":"ARCX","country":"United States"}]})";
constexpr const char* kForexPairs = R"({"data":[
  {"symbol":"EUR/USD","currency_group":"Major","currency_base":"Euro","currency_quote":"US Dollar"},
  {"symbol":"GBP/USD","currency_group":"Major","currency_base":"British Pound","currency_quote":"US Dollar"},
  {"symbol":"USD/JPY","currency_group":"Major","currency_base":"US Dollar","currency_quote":"Japanese Yen"},
  {"symbol":"EUR/TRY","currency_group":"Exotic-Cross","currency_base":"Euro","currency_quote":"Turkish Lira"}]})";

// One market's movers, best first, as the vendor writes them (figures as texts).
std::string movers_body(const std::vector<std::pair<std::string, std::string>>& names, const std::string& exchange) {
  std::string rows;
  double pct = 9.75;
  for (const auto& [symbol, name] : names) {
    // The price, from 20.00 to 219.99, depends on the symbol's length and first letter, so it is
    // the same on each run.
    const double last = 20.0 + static_cast<double>(mix(symbol.size() * 131 + symbol[0]) % 20000) / 100.0;
    // Derives the change from the final price, so that the percentage refers to the previous
    // close: a last of 109.75 at 9.75% gives a change of 9.75 from 100.
    const double change = last * pct / (100.0 + pct);
    if (!rows.empty()) rows += ',';
    rows += fmt::format(
        R"({{"symbol":"{}","name":"{}","exchange":"{}","mic_code":"XNAS","datetime":"2026-12-17 15:59:00","last":"{:.2f}","high":"{:.2f}","low":"{:.2f}","volume":"{}","change":"{:.2f}","percent_change":"{:.2f}"}})",
        symbol, name, exchange, last, last * 1.01, last - change * 1.2, 250000 + 1000 * symbol.size(), change, pct);
    // Each row moves 80% as much as the one before (9.75, 7.80, 6.24), which keeps the list sorted
    // best first.
    pct *= 0.8;
  }
  return R"({"values":[)" + rows + R"(],"status":"ok"})";
}

// Quotes of the largest names besides the fixtures' AAPL, each with its own move, so the
// screener and the sector heatmap show figures and colours; other symbols get the vendor's
// "not found" member.
void serve_large_cap_quotes(FakeVendorRest& vendor) {
  constexpr const char* kNames[][2] = {{"MSFT", "Microsoft Corp"},
                                       {"NVDA", "NVIDIA Corp"},
                                       {"AMZN", "Amazon.com Inc"},
                                       {"GOOGL", "Alphabet Inc"},
                                       {"GOOG", "Alphabet Inc"},
                                       {"META", "Meta Platforms Inc"},
                                       {"AVGO", "Broadcom Inc"},
                                       {"TSLA", "Tesla Inc"},
                                       {"BRK.B", "Berkshire Hathaway Inc"},
                                       {"JPM", "JPMorgan Chase & Co"},
                                       {"LLY", "Eli Lilly and Co"},
                                       {"V", "Visa Inc"},
                                       {"UNH", "UnitedHealth Group Inc"},
                                       {"XOM", "Exxon Mobil Corp"},
                                       {"MA", "Mastercard Inc"},
                                       {"WMT", "Walmart Inc"},
                                       {"COST", "Costco Wholesale Corp"},
                                       {"JNJ", "Johnson & Johnson"},
                                       {"ORCL", "Oracle Corp"},
                                       {"HD", "Home Depot Inc"}};
  for (const auto& [symbol, name] : kNames) {
    // std::hash differs between standard libraries, so these figures hold for one build and should
    // not be written into test expectations.
    const std::uint64_t h = mix(std::hash<std::string_view>{}(symbol));
    const double close = 40.0 + static_cast<double>(h % 90000) / 100.0;
    // The cast to signed comes before the subtraction, which would otherwise wrap for remainders
    // below 450. The result runs from -4.50 to 4.50 percent.
    const double pct = static_cast<double>(static_cast<std::int64_t>(h % 901) - 450) / 100.0;
    const double change = close * pct / (100.0 + pct);
    vendor.set_quote(
        symbol,
        fmt::format(
            R"({{"symbol":"{}","name":"{}","exchange":"NASDAQ","currency":"USD","close":"{:.2f}","previous_close":"{:.2f}","change":"{:.2f}","percent_change":"{:.2f}","volume":"{}","average_volume":"{}","fifty_two_week":{{"low":"{:.2f}","high":"{:.2f}"}}}})",
            symbol, name, close, close - change, change, pct, 1'000'000 + h % 50'000'000, 900'000 + h % 40'000'000,
            close * 0.7, close * 1.3));
  }
}

// These paths are the vendor's own, without "/v1". A route added here reaches relay clients once
// the constructor's list of relayed paths names it too.
void serve_window_routes(FakeVendorRest& vendor) {
  serve_large_cap_quotes(vendor);
  vendor.set_body("/etfs", kEtfs);
  vendor.set_body("/forex_pairs", kForexPairs);
  vendor.set_body("/market_movers/stocks",
                  movers_body({{"AAPL", "Apple Inc"}, {"MSFT", "Microsoft Corp"}, {"NVDA", "NVIDIA Corp"}}, "NASDAQ"));
  vendor.set_body("/market_movers/etf",
                  movers_body({{"SPY", "SPDR S&P 500 ETF Trust"}, {"QQQ", "Invesco QQQ Trust"}}, "NYSE"));
  vendor.set_body("/market_movers/mutual_funds", movers_body({{"VFIAX", "Vanguard 500 Index Admiral"}}, "NASDAQ"));
  vendor.set_body("/market_movers/forex",
                  movers_body({{"EUR/USD", "Euro / US Dollar"}, {"USD/JPY", "US Dollar / Japanese Yen"}}, "Forex"));
  vendor.set_body("/market_movers/crypto",
                  movers_body({{"BTC/USD", "Bitcoin US Dollar"}, {"ETH/USD", "Ethereum US Dollar"}}, "Coinbase Pro"));
}

// OKX's instrument lists as the relay forwards them: a few spot pairs and linear USDT swaps, in
// the exchange's shape (figures as texts, the swap's pair in ctValCcy / settleCcy, the spot's
// base and quote empty on swaps); a missing or unknown instType is refused as OKX does.
Reply okx_instruments(const RecordedRequest& r) {
  const std::optional<std::string> type = r.param("instType");
  if (!type || type->empty())
    return Reply::json(R"({"code":"50014","msg":"Parameter instType can not be empty.","data":[]})", 400);
  std::string rows;
  // Adds one instrument to rows, which it captures by reference. The swap flag changes the id as
  // well as the shape: BTC-USDT for spot, BTC-USDT-SWAP for the swap.
  auto row = [&](const std::string& base, const std::string& quote, const char* tick, bool swap) {
    if (!rows.empty()) rows += ',';
    const std::string id = swap ? base + "-" + quote + "-SWAP" : base + "-" + quote;
    rows +=
        swap
            ? fmt::format(
                  R"({{"instType":"SWAP","instId":"{}","uly":"{}-{}","instFamily":"{}-{}","baseCcy":"","quoteCcy":"","settleCcy":"{}","ctValCcy":"{}","ctVal":"0.01","ctType":"linear","tickSz":"{}","lotSz":"1","minSz":"1","state":"live"}})",
                  id, base, quote, base, quote, quote, base, tick)
            : fmt::format(
                  R"({{"instType":"SPOT","instId":"{}","uly":"","instFamily":"","baseCcy":"{}","quoteCcy":"{}","settleCcy":"","ctValCcy":"","ctVal":"","ctType":"","tickSz":"{}","lotSz":"0.00000001","minSz":"0.00001","state":"live"}})",
                  id, base, quote, tick);
  };
  if (*type == "SPOT") {
    row("BTC", "USDT", "0.1", false);
    row("ETH", "USDT", "0.01", false);
  } else if (*type == "SWAP") {
    row("BTC", "USDT", "0.1", true);
    row("ETH", "USDT", "0.01", true);
  } else {
    return Reply::json(R"({"code":"51000","msg":"Parameter instType error","data":[]})", 400);
  }
  return Reply::json(R"({"code":"0","msg":"","data":[)" + rows + "]}");
}

// Headlines of the news search, a few per symbol asked, newest first.
Reply news_search(const RecordedRequest& r) {
  const std::string q = r.param("q").value_or("");
  // Publish times are in seconds, hence the division; the items are 0, 15, 30 and 45 minutes old.
  const std::int64_t now_s = now_ms() / 1000;
  std::string items;
  for (int i = 0; i < 4; ++i) {
    if (!items.empty()) items += ',';
    items += fmt::format(
        R"({{"title":"{} session note {}: volumes steady into the close","publisher":"Korvane Wire","link":"https://news.korvane.test/{}/{}","provider_publish_time":{},"related_tickers":["{}"]}})",
        q, i + 1, q, i, now_s - 900 * i, q);
  }
  return Reply::json(R"({"news":[)" + items + "]}");
}

// What play() remembers about one subscribed symbol. The base is looked up once on subscribing;
// the price is refreshed for trade streams, and depth_id numbers the snapshots of depth streams.
struct Stream {
  double price = 0;
  double base = 0;
  std::uint64_t depth_id = 1;
};

}  // namespace

struct MarketDouble::Impl {
  FakeBinanceRest exchange;
  // The same key is repeated in the relay's forwarding handlers and in environment(), so all of
  // these must change together.
  FakeVendorRest vendor{"test-key"};
  TestHttpServer news;
  TestHttpServer relay_rest;
  // Declared last of the servers and so destroyed first, while relay_rest's handlers call into it;
  // the destructor stops relay_rest beforehand for that reason.
  FakeRelayWs relay{"tok"};
  // Atomic, like the counter below, because tests and server handlers touch them from different
  // threads.
  std::atomic<bool> refuse_history{false};
  std::atomic<std::size_t> rest_refusals{0};

  // The relay answers its REST paths only to a bearer token it takes (its own, or a session).
  Handler authorized(Handler h) {
    // The returned handler keeps a raw pointer to this Impl. The unique_ptr in MarketDouble keeps
    // that address fixed, and the handler must not run after Impl is gone.
    return [this, h = std::move(h)](const RecordedRequest& r) {
      const std::optional<std::string> auth = r.header("Authorization");
      // The 7 is the length of "Bearer " with its blank. The token is put to the relay on each
      // request, so a check installed later through accept_sessions needs no new routes.
      if (!auth || !auth->starts_with("Bearer ") || !relay.accepts(auth->substr(7))) {
        ++rest_refusals;
        return Reply::json(R"({"error":"unauthorized"})", 401);
      }
      return h(r);
    };
  }
};

MarketDouble::MarketDouble() : impl_(std::make_unique<Impl>()) {
  FakeBinanceRest& exchange = impl_->exchange;
  exchange.set_now(now_ms());
  // These pairs should also be in base_price's table; one that is not would be listed at a hashed
  // price.
  for (const char* pair : {"BTCUSDT", "ETHUSDT", "SOLUSDT", "BNBUSDT", "XRPUSDT", "DOGEUSDT"}) {
    exchange.add_symbol(pair, base_price(pair));
    exchange.set_tick_size(pair, price_step(pair).tick_text);
  }
  for (const char* market : {"/api/v3/", "/fapi/v1/"})
    for (const char* what : {"klines", "aggTrades", "ticker/24hr"})
      exchange.server().get(std::string(market) + what,
                            [what = std::string(what), futures = market[1] == 'f'](const RecordedRequest& r) {
                              // Dereferenced unchecked because the three names in the loop are
                              // exactly those path_reply handles. Another name would need its own
                              // branch there first.
                              return *path_reply(what, r, futures);
                            });
  // The relay's REST answers what the exchange double answers.
  impl_->relay_rest.fallback(impl_->authorized(
      [exchange_base = exchange.base_url(), refuse = &impl_->refuse_history](const RecordedRequest& r) {
        if (std::getenv("KORVANE_DOUBLE_TRACE") != nullptr) std::fprintf(stderr, "relay REST %s\n", r.target.c_str());
        // Refuses the relay's klines alone; the exchange double's own klines route does not look
        // at this flag.
        if (r.path == "/v1/klines" && refuse->load()) return Reply::json(R"({"error":"history unavailable"})", 503);
        // An unmatched path becomes an empty name, for which path_reply returns nothing, and the
        // request moves on to forwarding.
        const std::string_view own_route = r.path == "/v1/klines"       ? "klines"
                                           : r.path == "/v1/agg_trades" ? "aggTrades"
                                           : r.path == "/v1/ticker_24h" ? "ticker/24hr"
                                                                        : "";
        if (auto own = path_reply(own_route, r, r.param("market").value_or("spot") == "futures")) return *own;
        auto path = kRestPaths.find(r.path);
        if (path == kRestPaths.end()) return Reply::json("{}", 404);
        const bool futures = r.param("market").value_or("spot") == "futures";
        httplib::Client client(exchange_base);
        // The raw query is passed on as sent, market parameter included:
        // "/v1/exchange_info?market=futures" becomes "/fapi/v1/exchangeInfo?market=futures".
        const std::string target = std::string(futures ? "/fapi/v1/" : "/api/v3/") + path->second + "?" + r.query;
        auto res = client.Get(target);
        // The result is empty when no HTTP response arrived at all. An error status from the
        // exchange double counts as a response and is passed through below.
        if (!res) return Reply::json(R"({"error":"exchange double unreachable"})", 502);
        return Reply::json(res->body, res->status);
      }));
  // The stock-data vendor, directly and through the relay's REST for the paths it relays.
  stock_fixtures::load_stock_fixtures(impl_->vendor);
  serve_window_routes(impl_->vendor);
  impl_->news.get("/v1/finance/search", news_search);
  impl_->relay_rest.get("/v1/okx/instruments", impl_->authorized(okx_instruments));
  // The relay's batch of quotes is the vendor's "/quote" for the listed symbols, keyed by symbol:
  // each member a quote or the vendor's error for that symbol.
  impl_->relay_rest.get("/v1/quote_batch", impl_->authorized([vendor_base =
                                                                  impl_->vendor.base_url()](const RecordedRequest& r) {
    const std::optional<std::string> symbols = r.param("symbols");
    if (!symbols || symbols->empty()) return Reply::json(R"({"error":"symbols is required"})", 400);
    httplib::Client client(vendor_base);
    // The symbol list was decoded by param(), so it goes out through Params, which encodes it
    // again.
    auto res = client.Get("/quote", httplib::Params{{"apikey", "test-key"}, {"symbol", *symbols}}, httplib::Headers{});
    if (!res) return Reply::json(R"({"error":"vendor double unreachable"})", 502);
    // The vendor answers one symbol with the bare quote; the batch stays keyed.
    if (res->status == 200 && symbols->find(',') == std::string::npos)
      return Reply::json(fmt::format(R"({{"{}":{}}})", *symbols, res->body));
    // Several symbols, or a vendor error, are passed on with the vendor's own body and status.
    return Reply::json(res->body, res->status);
  }));
  for (const char* relayed : {"/v1/quote", "/v1/statistics", "/v1/time_series", "/v1/news", "/v1/etfs",
                              "/v1/forex_pairs", "/v1/market_movers/stocks", "/v1/market_movers/etf",
                              "/v1/market_movers/mutual_funds", "/v1/market_movers/forex", "/v1/market_movers/crypto"})
    impl_->relay_rest.get(relayed,
                          impl_->authorized([vendor_base = impl_->vendor.base_url()](const RecordedRequest& r) {
                            httplib::Client client(vendor_base);
                            // Dropping three characters removes "/v1", so "/v1/quote" asks the
                            // vendor for "/quote". The key is added here, so relay clients need
                            // not hold it.
                            auto res = client.Get(r.path.substr(3) + "?apikey=test-key&" + r.query);
                            if (!res) return Reply::json(R"({"error":"vendor double unreachable"})", 502);
                            return Reply::json(res->body, res->status);
                          }));
  // Started last, because play() uses the exchange, relay and relay REST at once from its own
  // thread.
  player_ = std::thread([this] { play(); });
}

MarketDouble::~MarketDouble() {
  stop_.store(true);
  // The join has to come before Impl is destroyed, since play() holds references into it. The wait
  // is at most the pass in progress and its 100 ms sleep.
  if (player_.joinable()) player_.join();
  // Its handlers read the relay, which goes first.
  impl_->relay_rest.stop();
}

void MarketDouble::refuse_history(bool on) { impl_->refuse_history.store(on); }

std::vector<std::pair<std::string, std::string>> MarketDouble::environment() const {
  // The ports are chosen when the servers start, so these values belong to this object and cannot
  // be reused for another.
  auto env = std::vector<std::pair<std::string, std::string>>{{"KORVANE_EXCHANGE_BASE", impl_->exchange.base_url()},
                                                              {"KORVANE_BROKER_URL", impl_->relay.url()},
                                                              {"KORVANE_BROKER_REST", impl_->relay_rest.base_url()},
                                                              {"KORVANE_BROKER_TOKEN", "tok"}};
  env.emplace_back("KORVANE_VENDOR_BASE", impl_->vendor.base_url());
  env.emplace_back("KORVANE_NEWS_BASE", impl_->news.base_url());
  env.emplace_back("TWELVEDATA_API_KEY", "test-key");
  return env;
}

std::vector<std::string> MarketDouble::vendor_paths() const {
  std::vector<std::string> out;
  // Holds direct requests and those forwarded by the relay alike, without queries. Unlike the
  // relay's and exchange's logs, this one is not emptied by play().
  for (const auto& r : impl_->vendor.server().requests()) out.push_back(r.path);
  return out;
}

std::vector<std::string> MarketDouble::relay_rest_targets() const {
  std::vector<std::string> out;
  // play() empties this log about once a minute, so a longer test sees the requests since the last
  // clearing.
  for (const auto& r : impl_->relay_rest.requests()) out.push_back(r.target);
  return out;
}

void MarketDouble::accept_sessions(std::function<bool(const std::string&)> valid) {
  impl_->relay.set_token_check(std::move(valid));
}

std::function<bool(const std::string&)> MarketDouble::backend_sessions(std::string base_url, std::string anon_key,
                                                                       std::string ca_file) {
  // The callable owns its strings and can outlive the caller's. Each check is a blocking request
  // to the backend, and the token passes on a 200; a failed connection or another status rejects
  // it.
  return [base_url = std::move(base_url), anon_key = std::move(anon_key),
          ca_file = std::move(ca_file)](const std::string& token) {
    if (token.empty()) return false;
    httplib::Client client(base_url);
    if (!ca_file.empty()) client.set_ca_cert_path(ca_file.c_str());
    auto res = client.Get("/auth/v1/user", {{"apikey", anon_key}, {"Authorization", "Bearer " + token}});
    return res && res->status == 200;
  };
}

std::size_t MarketDouble::relay_auth_failures() const { return impl_->relay.auth_failures(); }
std::size_t MarketDouble::relay_rest_refusals() const { return impl_->rest_refusals.load(); }

std::vector<std::string> MarketDouble::relay_messages() const { return impl_->relay.received_all(); }

// The centre the price swings around, not the price at this moment.
double MarketDouble::instrument_price(const std::string& instrument) { return base_price(instrument); }

void MarketDouble::freeze_relay() {
  // The stall is set before the freeze, so that a client reconnecting between the two calls
  // already meets it.
  impl_->relay.stall_handshake(true);
  impl_->relay.freeze_all();
}

void MarketDouble::play() {
  FakeBinanceRest& exchange = impl_->exchange;
  FakeRelayWs& relay = impl_->relay;
  TestHttpServer& relay_rest = impl_->relay_rest;
  std::atomic<bool>& stop = stop_;
  // A fixed seed repeats the sequence of random draws, but the prices still follow the clock, so
  // two runs do not produce the same stream.
  std::mt19937_64 rng(7);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // These maps are local to the thread and need no lock. They pool all connections: an unsubscribe
  // from one ends the symbol's stream for the others too.
  std::map<std::string, Stream> trades, depth;  // subscribed symbols
  std::vector<std::size_t> seen;                // messages read per connection
  std::int64_t last_depth = 0, last_clear = now_ms();
  std::int64_t last_ts = 0;

  while (!stop.load()) {
    // Subscriptions, from every connection's new messages.
    const std::size_t conns = relay.connections();
    // New connections start at 0, so messages sent before this pass noticed them are still read.
    seen.resize(conns, 0);
    for (std::size_t c = 0; c < conns; ++c) {
      const std::vector<std::string> got = relay.received(c);
      for (std::size_t i = seen[c]; i < got.size(); ++i) {
        const std::string op = field(got[i], "op"), ch = field(got[i], "ch"), sym = field(got[i], "sym");
        if (sym.empty() || (ch != "trade" && ch != "depth")) continue;
        auto& set = ch == "trade" ? trades : depth;
        // A repeated subscribe keeps the existing entry, so depth_id carries on. After an
        // unsubscribe the numbering starts again at 1.
        if (op == "subscribe" && !set.contains(sym)) {
          const double base = base_price(sym);
          set[sym] = Stream{path_price(base, now_ms()), base, 1};
        } else if (op == "unsubscribe") {
          set.erase(sym);
        }
      }
      seen[c] = got.size();
    }

    const std::int64_t now = now_ms();
    exchange.set_now(now);
    for (auto& [sym, s] : trades) {
      // The path's price with a little spread, a few prints per tick.
      s.price = path_price(s.base, now) + 0.00005 * s.base * step(rng);
      const int prints = 1 + static_cast<int>(unit(rng) * 3);
      for (int k = 0; k < prints; ++k) {
        // Keeps timestamps strictly increasing across all symbols: three prints at now = 1000 get
        // 1000, 1001 and 1002, and the next symbol starts at 1003.
        const std::int64_t ts = std::max(now, last_ts + 1);
        last_ts = ts;
        const bool buy = unit(rng) < 0.5;
        // Multiplying two uniform draws makes small trades common and large ones rare, between
        // 0.002 and 0.202.
        const double size = 0.002 + 0.2 * unit(rng) * unit(rng);
        // Buys print above the price and sells below it by 0.001% of the base, 0.42 on 42000.
        relay.push(fmt::format(R"({{"ev":"trade","sym":"{}","p":{:.10g},"v":{:.4f},"ts":{},"is_buy":{}}})", sym,
                               s.price + (buy ? 0.01 : -0.01) * s.base / 1000.0, size, ts, buy ? "true" : "false"));
      }
      // Now and then a sweep: quick same-side prints through several levels.
      if (unit(rng) < 0.01) {
        // At one chance in a hundred per 100 ms pass, a symbol sweeps roughly every ten seconds.
        const bool buy = unit(rng) < 0.5;
        const double tick = s.base * 0.00005;
        for (int k = 0; k < 6; ++k) {
          const std::int64_t ts = std::max(now, last_ts + 1);
          last_ts = ts;
          // Starting at the price, each of the six prints moves one tick further in the sweep's
          // direction. The size makes each worth about 60000 in quote currency, or 1.4286 at a
          // base of 42000.
          relay.push(fmt::format(R"({{"ev":"trade","sym":"{}","p":{:.10g},"v":{:.4f},"ts":{},"is_buy":{}}})", sym,
                                 s.price + (buy ? k : -k) * tick, 60000.0 / s.base, ts, buy ? "true" : "false"));
        }
      }
    }
    // Checked once per pass, so with 100 ms sleeps snapshots go out roughly every 300 ms.
    if (now - last_depth >= 250) {
      last_depth = now;
      for (auto& [sym, s] : depth) {
        // Centres the book on the last streamed trade price where there is one, so that the two
        // streams of a symbol match.
        const double mid = trades.contains(sym) ? trades[sym].price : path_price(s.base, now);
        // Levels on a fixed price grid of whole price steps, 128 a side; each level's size is its
        // own (walls stay where they are) with a little churn per snapshot.
        const double tick = price_step(sym).tick;
        // Level spacing is about 0.001% of the base in whole price steps, and at least one:
        // BTCUSDT gets 42 steps, or 0.42, while DOGEUSDT rounds to 0 and is raised to one step of
        // 0.00001.
        const double gap = tick * std::max(1.0, std::round(s.base * 0.00001 / tick));
        // The level at or below mid is the best bid and the next one up the best ask, so the book
        // never crosses. With a gap of 0.42, a mid of 42000.5 gives level 100001: bid 42000.42,
        // ask 42000.84.
        const auto best = static_cast<std::int64_t>(std::floor(mid / gap));
        auto size_at = [&](std::int64_t level) {
          // Walls depend on the absolute level number, so they hold their price as mid moves: 12
          // at multiples of 100, 4 at other multiples of 20.
          const double wall = level % 100 == 0 ? 12.0 : level % 20 == 0 ? 4.0 : 0.0;
          return 0.3 + 0.6 * std::fabs(noise(level)) + wall + 0.2 * unit(rng);
        };
        std::string bids, asks;
        for (std::int64_t i = 0; i < 128; ++i) {
          const std::int64_t b = best - i, a = best + 1 + i;
          bids += fmt::format("{}[{:.10g},{:.4f}]", i ? "," : "", static_cast<double>(b) * gap, size_at(b));
          asks += fmt::format("{}[{:.10g},{:.4f}]", i ? "," : "", static_cast<double>(a) * gap, size_at(a));
        }
        relay.push(fmt::format(R"({{"ev":"depth_snapshot","sym":"{}","last_id":{},"bids":[{}],"asks":[{}],"ts":{}}})",
                               sym, s.depth_id++, bids, asks, now));
      }
    }
    if (now - last_clear > 60'000) {
      last_clear = now;
      // The double may run for a long time under steady polling, and clearing keeps the recorded
      // requests from piling up.
      relay_rest.clear_log();
      exchange.server().clear_log();
    }
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace korvane::testing
