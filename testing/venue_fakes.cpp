/*
 * Answers candle requests in four exchanges' formats without storing a bar: open times are worked
 * out per request by bars_newest_first and prices by fake_bar, so an exchange page and a relay
 * page agree on the same bar. A request first passes the wrapper made by with_injection, which may
 * hand out a queued reply. Otherwise the handler turns the query into a step, a newest time and a
 * limit, and formats the rows. The history bounds and the injection queues are shared by the
 * handlers and the test, and mu_ guards both.
 */
#include "testing/venue_fakes.h"

#include "korvane-core/kit/rfc3339.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace korvane::testing {

namespace {

// The whole text must be one integer that fits: "12x", "" and an overflowing number give nullopt,
// the same as an absent parameter. Callers that use it as a time bound therefore treat a malformed
// value as no bound.
std::optional<std::int64_t> param_i64(const RecordedRequest& r, std::string_view name) {
  auto v = r.param(name);
  if (!v) return std::nullopt;
  std::int64_t out = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  if (ec != std::errc() || p != v->data() + v->size()) return std::nullopt;
  return out;
}

// Clamps the page size: with dflt 200 and max 1000, "5000" gives 1000, while "0", "-3" and "abc"
// give 200. Testing the sign before the cast keeps a negative number from becoming a huge size.
std::size_t limit_of(const RecordedRequest& r, std::string_view key, std::size_t dflt, std::size_t max) {
  auto v = param_i64(r, key);
  if (!v || *v <= 0) return dflt;
  return std::min<std::size_t>(static_cast<std::size_t>(*v), max);
}

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// One table serves the spellings of all the venues, so a route also accepts another venue's
// spelling. Keys are case-sensitive: "1m" is a minute and "1M" a month, which counts as a flat 30
// days. The std::less<> comparator lets find take a string_view without building a string.
std::optional<std::int64_t> step_of(std::string_view text) {
  static const std::map<std::string, std::int64_t, std::less<>> table{// Bybit intervals
                                                                      {"1", kMinute},
                                                                      {"3", 3 * kMinute},
                                                                      {"5", 5 * kMinute},
                                                                      {"15", 15 * kMinute},
                                                                      {"30", 30 * kMinute},
                                                                      {"60", kHour},
                                                                      {"120", 2 * kHour},
                                                                      {"240", 4 * kHour},
                                                                      {"360", 6 * kHour},
                                                                      {"720", 12 * kHour},
                                                                      {"D", kDay},
                                                                      {"W", 7 * kDay},
                                                                      {"M", 30 * kDay},
                                                                      // OKX, BitMEX and Bitfinex bars
                                                                      {"1m", kMinute},
                                                                      {"3m", 3 * kMinute},
                                                                      {"5m", 5 * kMinute},
                                                                      {"15m", 15 * kMinute},
                                                                      {"30m", 30 * kMinute},
                                                                      {"1H", kHour},
                                                                      {"2H", 2 * kHour},
                                                                      {"4H", 4 * kHour},
                                                                      {"6H", 6 * kHour},
                                                                      {"12H", 12 * kHour},
                                                                      {"1D", kDay},
                                                                      {"1W", 7 * kDay},
                                                                      {"1M", 30 * kDay},
                                                                      {"1h", kHour},
                                                                      {"6h", 6 * kHour},
                                                                      {"12h", 12 * kHour},
                                                                      {"1d", kDay},
                                                                      {"7D", 7 * kDay},
                                                                      // OKX bars that open at UTC midnight
                                                                      {"6Hutc", 6 * kHour},
                                                                      {"12Hutc", 12 * kHour},
                                                                      {"1Dutc", kDay},
                                                                      {"1Wutc", 7 * kDay},
                                                                      {"1Mutc", 30 * kDay}};
  auto it = table.find(text);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

Reply bad_request(std::string body) { return Reply::json(std::move(body), 400); }

// Rows for the relay's "candles" form: bare numbers in the order time, open, high, low, close,
// volume, kept in the order of times. Empty times give "[]".
std::string generic_rows(const std::vector<std::int64_t>& times, std::int64_t step) {
  std::string out = "[";
  for (std::size_t i = 0; i < times.size(); ++i) {
    const FakeBar b = fake_bar(times[i], step);
    out += fmt::format("{}[{},{},{},{},{},{}]", i ? "," : "", b.time, b.open, b.high, b.low, b.close, b.volume);
  }
  return out + "]";
}

}  // namespace

// Prices depend only on the arguments, so a test can compute the expected bar itself. With step
// 60000, time 180000 is bar 3: open 103, high 105, low 102, close 103.5. Opens repeat after 50
// bars, so time 3000000 opens at 100 again. step must not be zero.
FakeBar fake_bar(std::int64_t time, std::int64_t step) {
  const double open = 100.0 + static_cast<double>((time / step) % 50);
  return FakeBar{time, open, open + 2, open - 1, open + 0.5, 10};
}

FakeVenueRest::FakeVenueRest() = default;

// Both bounds change under one lock, so a request never sees a new first with an old last. Until
// this is called last_ is below first_, and pages come out empty.
void FakeVenueRest::set_history(std::int64_t first_ms, std::int64_t last_ms) {
  std::lock_guard lk(mu_);
  first_ = first_ms;
  last_ = last_ms;
}

// Copies join the end of the path's queue, so several calls play back in call order. Status 0 once
// and then status 500 once lets the first page through and fails the second.
void FakeVenueRest::inject(const std::string& path, Reply reply, std::size_t n) {
  std::lock_guard lk(mu_);
  for (std::size_t i = 0; i < n; ++i) injected_[path].push_back(reply);
}

// Goes through route, so replies injected for the same path still come before the fixed one.
void FakeVenueRest::set(const std::string& path, Reply reply) {
  route(path, [reply](const RecordedRequest&) { return reply; });
}

// Works down from the newest allowed time on multiples of step. With first 0, last 200000 and step
// 60000, top becomes 180000 and the result is 180000, 120000, 60000, 0, cut at limit. A newest
// beyond last has no effect, and one before first gives an empty page.
std::vector<std::int64_t> FakeVenueRest::bars_newest_first(std::int64_t step, std::optional<std::int64_t> newest,
                                                           std::size_t limit) const {
  std::int64_t first = 0, last = 0;
  {
    // The bounds are copied so that the lock is not held while the list is built.
    std::lock_guard lk(mu_);
    first = first_;
    last = last_;
  }
  std::vector<std::int64_t> out;
  std::int64_t top = std::min(last, newest.value_or(last));
  if (top < first) return out;
  // Rounds down to a multiple of step for negative times as well: -1 with step 60000 has remainder
  // -1, adjusted to 59999, which gives -60000. A plain remainder would round such times up. The
  // result may fall below first, and then the loop adds nothing.
  top -= ((top % step) + step) % step;
  for (std::int64_t t = top; t >= first && out.size() < limit; t -= step) out.push_back(t);
  return out;
}

// The returned handler captures this, so it must not run after the object is gone. The path is
// only the key of the injection queue and need not equal the path requested.
Handler FakeVenueRest::with_injection(std::string path, Handler h) {
  return [this, path = std::move(path), h = std::move(h)](const RecordedRequest& r) {
    {
      // The lock covers just the queue and ends before h runs. The candle handlers call
      // bars_newest_first, which takes the same non-recursive mutex and would deadlock if it were
      // still held.
      std::lock_guard lk(mu_);
      auto it = injected_.find(path);
      if (it != injected_.end() && !it->second.empty()) {
        Reply rep = std::move(it->second.front());
        it->second.pop_front();
        // The entry is already popped here, so a status 0 reply uses up its turn and then the
        // normal handler answers.
        if (rep.status != 0) return rep;
      }
    }
    return h(r);
  };
}

void FakeVenueRest::route(const std::string& path, Handler h) { server_.get(path, with_injection(path, std::move(h))); }

// --- Bybit ------------------------------------------------------------------------------------

namespace {

// Each value is sent as quoted text, with a constant "0" as the seventh column. Category and
// symbol are echoed from the request without JSON escaping. Doubled braces in the format string
// come out as single ones.
std::string bybit_kline_body(const std::vector<std::int64_t>& times, std::int64_t step, const RecordedRequest& r) {
  std::string list = "[";
  for (std::size_t i = 0; i < times.size(); ++i) {
    const FakeBar b = fake_bar(times[i], step);
    list += fmt::format(R"({}["{}","{}","{}","{}","{}","{}","0"])", i ? "," : "", b.time, b.open, b.high, b.low,
                        b.close, b.volume);
  }
  list += "]";
  return fmt::format(R"({{"retCode":0,"retMsg":"OK","result":{{"category":"{}","symbol":"{}","list":{}}}}})",
                     r.param("category").value_or(""), r.param("symbol").value_or(""), list);
}

}  // namespace

FakeBybitRest::FakeBybitRest() {
  route("/v5/market/kline", [this](const RecordedRequest& r) {
    // A missing interval becomes "", which is not in the table, so it gets the same 400 as an
    // unknown one.
    auto step = step_of(r.param("interval").value_or(""));
    if (!step) return bad_request(R"({"retCode":10001,"retMsg":"Invalid period!","result":{},"time":0})");
    return Reply::json(
        bybit_kline_body(bars_newest_first(*step, param_i64(r, "end"), limit_of(r, "limit", 200, 1000)), *step, r));
  });
}

// Exchange and relay routes read the same history but have separate injection queues, keyed by
// their own paths, so one can fail while the other answers. The handler captures this, so this
// object must outlive the relay's use of the route.
void FakeBybitRest::mount_relay(FakeRelayRest& relay) {
  relay.get("/v1/bybit/candles", with_injection("/v1/bybit/candles", [this](const RecordedRequest& r) {
              auto step = step_of(r.param("interval").value_or(""));
              if (!step) return bad_request(R"({"retCode":10001,"retMsg":"Invalid period!","result":{}})");
              return Reply::json(bybit_kline_body(
                  bars_newest_first(*step, param_i64(r, "end"), limit_of(r, "limit", 200, 1000)), *step, r));
            }));
}

// --- OKX --------------------------------------------------------------------------------------

FakeOkxRest::FakeOkxRest() {
  route("/api/v5/market/candles", [this](const RecordedRequest& r) {
    auto step = step_of(r.param("bar").value_or(""));
    if (!step) return bad_request(R"({"code":"51000","msg":"Parameter bar error","data":[]})");
    std::optional<std::int64_t> newest;
    // "after" is exclusive, hence the minus one: after=180000 with one-minute bars gives 179999,
    // which rounds down to 120000. A client can pass the oldest time it holds and get the next
    // page without a repeated bar.
    if (auto after = param_i64(r, "after")) newest = *after - 1;
    const auto times = bars_newest_first(*step, newest, limit_of(r, "limit", 100, 300));
    // The newest bar of the whole history, whatever "after" says. Comparing with it, and not with
    // the first row of the page, keeps the top bar of an older page confirmed.
    const auto all = bars_newest_first(*step, std::nullopt, 1);
    std::string rows = "[";
    for (std::size_t i = 0; i < times.size(); ++i) {
      const FakeBar b = fake_bar(times[i], *step);
      const bool forming = forming_.load() && !all.empty() && all.front() == b.time;
      rows += fmt::format(R"({}["{}","{}","{}","{}","{}","{}","0","0","{}"])", i ? "," : "", b.time, b.open, b.high,
                          b.low, b.close, b.volume, forming ? "0" : "1");
    }
    rows += "]";
    return Reply::json(fmt::format(R"({{"code":"0","msg":"","data":{}}})", rows));
  });
}

// Read again for each row of the exchange route, so a change needs no new route. Relay rows carry
// a constant "1".
void FakeOkxRest::set_forming_newest(bool on) { forming_ = on; }

void FakeOkxRest::mount_relay(FakeRelayRest& relay) {
  // The relay answers in the exchange's own shape: forward to the exchange route's logic.
  relay.get("/v1/okx/candles", with_injection("/v1/okx/candles", [this](const RecordedRequest& r) {
              auto step = step_of(r.param("bar").value_or(""));
              if (!step) return bad_request(R"({"code":"51000","msg":"Parameter bar error","data":[]})");
              std::optional<std::int64_t> newest;
              // The same exclusive cursor as on the exchange route, so paging code behaves alike
              // against both.
              if (auto after = param_i64(r, "after")) newest = *after - 1;
              const auto times = bars_newest_first(*step, newest, limit_of(r, "limit", 100, 300));
              std::string rows = "[";
              for (std::size_t i = 0; i < times.size(); ++i) {
                const FakeBar b = fake_bar(times[i], *step);
                rows += fmt::format(R"({}["{}","{}","{}","{}","{}","{}","0","0","1"])", i ? "," : "", b.time, b.open,
                                    b.high, b.low, b.close, b.volume);
              }
              return Reply::json(fmt::format(R"({{"code":"0","msg":"","data":{}]}})", rows));
            }));
}

// --- BitMEX -----------------------------------------------------------------------------------

FakeBitmexRest::FakeBitmexRest() {
  route("/api/v1/trade/bucketed", [this](const RecordedRequest& r) {
    auto step = step_of(r.param("binSize").value_or(""));
    if (!step) return bad_request(R"({"error":{"message":"binSize is invalid","name":"HTTPError"}})");
    // Rows are stamped with the end of their bar, so the limit on stamps is moved back by one step
    // to become a limit on open times. With one-minute bars, an endTime of 00:05 makes 00:04 the
    // newest open, and that row is stamped 00:05.
    std::optional<std::int64_t> newest;  // open time of the newest bar whose stamp is within endTime
    if (auto end = r.param("endTime")) {
      auto t = kit::parse_rfc3339(*end);
      // Unlike the integer parameters of the other routes, a time that does not parse is refused
      // and not treated as absent.
      if (!t) return bad_request(R"({"error":{"message":"endTime is invalid","name":"ValidationError"}})");
      newest = t->unix_ms() - *step;
    }
    const auto times = bars_newest_first(*step, newest, limit_of(r, "count", 100, 1000));
    std::string out = "[";
    for (std::size_t i = 0; i < times.size(); ++i) {
      const FakeBar b = fake_bar(times[i], *step);
      out += fmt::format(
          R"({}{{"timestamp":"{}","symbol":"{}","open":{},"high":{},"low":{},"close":{},"trades":3,"volume":{}}})",
          i ? "," : "", kit::format_rfc3339_ms(b.time + *step, kit::Rfc3339Fraction::Fixed3, true).value_or(""),
          r.param("symbol").value_or(""), b.open, b.high, b.low, b.close, b.volume);
    }
    return Reply::json(out + "]");
  });
}

void FakeBitmexRest::mount_relay(FakeRelayRest& relay) {
  relay.get("/v1/bitmex/candles", with_injection("/v1/bitmex/candles", [this](const RecordedRequest& r) {
              auto step = step_of(r.param("binSize").value_or(""));
              if (!step) return bad_request(R"({"error":"bad binSize"})");
              // The relay's "end" is an integer open time and inclusive, and its rows carry open
              // times, so no shift by a step is made here.
              const auto times = bars_newest_first(*step, param_i64(r, "end"), limit_of(r, "count", 100, 1000));
              return Reply::json(fmt::format(R"({{"candles":{}}})", generic_rows(times, *step)));
            }));
}

// --- Bitfinex ---------------------------------------------------------------------------------

FakeBitfinexRest::FakeBitfinexRest() {
  // Candle paths carry the timeframe and symbol: "/v2/candles/trade:1m:tBTCUSD/hist".
  server_.fallback(with_injection("/v2/candles", [this](const RecordedRequest& r) {
    constexpr std::string_view prefix = "/v2/candles/trade:";
    std::string_view path = r.path;
    if (!path.starts_with(prefix) || !path.ends_with("/hist"))
      return Reply::json(R"(["error",10020,"not found"])", 404);
    // Cuts the prefix and the five characters of "/hist", leaving "1m:tBTCUSD" from the example
    // above. The prefix and the suffix cannot overlap, so the length does not underflow.
    path = path.substr(prefix.size(), path.size() - prefix.size() - 5);
    const auto colon = path.find(':');
    // Without a colon the timeframe is taken as empty text, which step_of rejects. The symbol
    // after the colon is not looked at.
    auto step = step_of(path.substr(0, colon == std::string_view::npos ? 0 : colon));
    if (!step) return Reply::json(R"(["error",10020,"time frame: invalid"])", 500);
    const auto times = bars_newest_first(*step, param_i64(r, "end"), limit_of(r, "limit", 100, 10000));
    std::string out = "[";
    for (std::size_t i = 0; i < times.size(); ++i) {
      const FakeBar b = fake_bar(times[i], *step);
      // Close comes before high and low here, unlike in generic_rows, so the two cannot share a
      // formatter.
      out += fmt::format("{}[{},{},{},{},{},{}]", i ? "," : "", b.time, b.open, b.close, b.high, b.low, b.volume);
    }
    return Reply::json(out + "]");
  }));
}

// The timeframe comes from the "tf" parameter and not from the path, and the rows use the open,
// high, low, close order of generic_rows.
void FakeBitfinexRest::mount_relay(FakeRelayRest& relay) {
  relay.get("/v1/bitfinex/candles", with_injection("/v1/bitfinex/candles", [this](const RecordedRequest& r) {
              auto step = step_of(r.param("tf").value_or(""));
              if (!step) return bad_request(R"({"error":"bad tf"})");
              const auto times = bars_newest_first(*step, param_i64(r, "end"), limit_of(r, "limit", 100, 10000));
              return Reply::json(fmt::format(R"({{"candles":{}}})", generic_rows(times, *step)));
            }));
}

}  // namespace korvane::testing
