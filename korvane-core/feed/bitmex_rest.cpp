/*
 * Fetches BitMEX candles, tickers and market lists, by the exchange's own path or the relay's, and
 * converts both answer layouts into the same types. Symbols are translated on the way out and
 * back, since the exchange writes XBT where the rest of the code has BTC. Bucket times are
 * converted in both directions as well: the requested end is moved forward by one bin, and the
 * stamps received are moved back by one. Candles come through a page loop, with rows sorted inside
 * a page before they are handed over. The array-row decoder here also serves the Bitfinex code.
 */
#include "korvane-core/feed/bitmex_rest.h"

#include "korvane-core/net/runtime.h"

#include "korvane-core/feed/prefetch.h"

#include "korvane-core/kit/percent.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

namespace korvane::feed {

namespace {

// Upper bound on the count of one bucket request; longer histories take several pages.
constexpr std::size_t kBitmexPageSize = 750;

std::string_view bitmex_category(const market::VenueSymbol& s) { return s.is_perp ? "perp" : "spot"; }

VenueTarget bitmex_target(std::string native, std::string relay) {
  return venue_request_target(venue_rest_hosts().bitmex, native, relay);
}

// The same length must be used for the end time sent and for the stamps decoded, otherwise bars
// shift against the requested range.
std::int64_t bin_ms(market::Timeframe tf) { return market::timeframe_duration_ms(tf); }

// The exchange's error object {"error": {"message", "name"}} as a short suffix, or none.
std::optional<std::string> bitmex_refusal(const VenueAnswer& a, std::string_view what) {
  // An array is data and is never treated as a refusal. The error member may be a plain string,
  // taken as the message, or an object with message and name; any other kind, such as null, does
  // not count as an error.
  if (!a.json.is_object()) return std::nullopt;
  const kit::JsonValue* err = a.json.find("error");
  if (!err) return std::nullopt;
  std::string message, name;
  if (err->is_string()) {
    message = err->as_string();
  } else if (err->is_object()) {
    if (const auto* m = err->find("message"); m && m->is_string()) message = m->as_string();
    if (const auto* n = err->find("name"); n && n->is_string()) name = n->as_string();
  } else {
    return std::nullopt;
  }
  // Either sign is enough, so a RateLimitError that arrives under another status than 429 is still
  // reported as a rate limit.
  const bool limited = a.status == 429 || name == "RateLimitError";
  return venue_error_text(what, name, message, limited);
}

std::string shape_error(const VenueAnswer& a, std::string_view text) {
  // Used once the expected shape was not found. The exchange's own error text wins, and the
  // general shape text with the status is the fallback.
  if (auto refused = bitmex_refusal(a, text)) return *refused;
  return with_status_note(std::string(text), a.status);
}

net::Task<std::expected<std::vector<market::Candle>, std::string>> bitmex_page_coro(market::VenueSymbol s,
                                                                                    std::string bin,
                                                                                    std::int64_t bin_len, std::size_t n,
                                                                                    std::optional<std::int64_t> end) {
  // With reverse=true the newest buckets come first, so the count cuts off old bars and not recent
  // ones. With partial=false the bin still being filled is left out.
  std::string native = fmt::format("/api/v1/trade/bucketed?binSize={}&symbol={}&count={}&reverse=true&partial=false",
                                   bin, url_part(bitmex_contract_symbol(s)), n);
  // Only the exchange's path needs the end shifted to a bucket's closing stamp; the relay gets the
  // end time unchanged.
  if (end) native += "&endTime=" + bitmex_end_time_param(*end, bin_len);
  std::string relay = fmt::format("/v1/bitmex/candles?category={}&symbol={}&binSize={}&count={}", bitmex_category(s),
                                  url_part(s.pair), bin, n);
  if (end) relay += fmt::format("&end={}", *end);
  auto op = fetch_venue_page(bitmex_target(std::move(native), std::move(relay)),
                             venue_http_client(market::Venue::Bitmex), true);
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  std::vector<market::Candle> rows;
  const kit::JsonValue& root = answer->json;
  if (root.is_array()) {
    // Exchange buckets are stamped at their close and lose one bin length in the decoder. Relay
    // rows are taken with their time as it stands, so they must not be shifted again.
    rows = decode_bitmex_bucket_rows(root.items(), bin_len);
  } else if (const kit::JsonValue* c = root.is_object() ? root.find("candles") : nullptr; c && c->is_array()) {
    rows = decode_candle_rows(c->items());
  } else {
    co_return std::unexpected(shape_error(*answer, "bitmex candles: unexpected response shape"));
  }
  // Ascending within the page, so the loop's anchor is the page's oldest bar.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  co_return rows;
}

double number_by_keys(const kit::JsonValue& v, std::string_view first, std::string_view second) {
  if (!v.is_object()) return 0;
  const kit::JsonValue* f = v.find(first);
  // The second key is tried only when the first is absent. A first key that is present but null or
  // text gives 0, even if the second holds a number.
  if (!f) f = v.find(second);
  return f && f->is_number() ? f->as_f64() : 0;
}

net::Task<std::expected<Ticker24h, std::string>> bitmex_ticker_coro(market::VenueSymbol s) {
  const std::string native =
      fmt::format("/api/v1/instrument?symbol={}&columns=lastPrice,volume24h,highPrice,lowPrice,prevPrice24h",
                  url_part(bitmex_contract_symbol(s)));
  const std::string relay =
      fmt::format("/v1/bitmex/tickers?category={}&symbol={}", bitmex_category(s), url_part(s.pair));
  auto op = fetch_venue_answer(bitmex_target(native, relay), venue_http_client(market::Venue::Bitmex));
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (auto refused = bitmex_refusal(*answer, "bitmex ticker")) co_return std::unexpected(std::move(*refused));
  // Static, so that the reference v below has something to bind to when the exchange returns an
  // empty list. The numbers then come out as 0 and the ticker is still returned, with only its
  // symbol set.
  static const kit::JsonValue kNull;
  const kit::JsonValue& root = answer->json;
  const kit::JsonValue& v = root.is_array() ? (root.size() > 0 ? root.items()[0] : kNull) : root;
  Ticker24h t;
  t.symbol = s.pair;
  t.last_price = number_by_keys(v, "lastPrice", "last");
  const double previous = number_by_keys(v, "prevPrice24h", "prev24h");
  t.high_price = number_by_keys(v, "highPrice", "high");
  t.low_price = number_by_keys(v, "lowPrice", "low");
  t.volume = number_by_keys(v, "volume24h", "volume");
  // A last price of 110 against 100 a day ago gives 10 percent. A previous price that is missing
  // or zero gives 0 and avoids the division.
  t.price_change_percent = previous > 0 ? (t.last_price - previous) / previous * 100.0 : 0.0;
  co_return t;
}

std::string first_text(const kit::JsonValue& e, std::initializer_list<std::string_view> keys) {
  for (auto k : keys)
    if (const auto* v = e.find(k)) return v->is_string() ? v->as_string() : std::string();
  return {};
}

std::vector<market::VenueSymbol> instrument_rows(std::span<const kit::JsonValue> items, bool perp) {
  // Markets quoted in anything else are dropped from the list.
  static constexpr std::array<std::string_view, 5> kQuotes{"USDT", "USDC", "USD", "EUR", "BTC"};
  std::vector<market::VenueSymbol> out;
  for (const auto& e : items) {
    if (!e.is_object()) continue;
    const auto* symbol = e.find("symbol");
    if (!symbol || !symbol->is_string() || symbol->as_string().empty()) continue;
    const auto* typ = e.find("typ");
    if (!typ || !typ->is_string()) continue;
    const std::string& ty = typ->as_string();
    // Perpetuals must match one of two type codes exactly, while spot accepts any code with the
    // given prefix. Relay rows pass through the same test, so they need a "typ" as well.
    if (perp ? (ty != "FFWCSX" && ty != "FFWCSF") : !ty.starts_with("IFXX")) continue;
    std::string base = first_text(e, {"rootSymbol", "underlying", "base"});
    // Reverses the renaming in bitmex_contract_symbol. Only the comparison ignores case; a base
    // other than XBT keeps its spelling.
    if (kit::ascii_upper(base) == "XBT") base = "BTC";
    // Upper case comes before the lookup in kQuotes, so a quote written "USDt" is accepted as
    // USDT.
    std::string quote = kit::ascii_upper(first_text(e, {"quoteCurrency", "settlCurrency", "quote"}));
    if (quote == "XBT") quote = "BTC";
    if (base.empty() || quote.empty() || std::find(kQuotes.begin(), kQuotes.end(), quote) == kQuotes.end()) continue;
    out.push_back({base + quote, base, quote, perp, decode_tick_size(e.find("tickSize"))});
  }
  return out;
}

net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bitmex_instruments_coro(bool perp) {
  const std::string relay = fmt::format("/v1/bitmex/instruments?category={}", perp ? "perp" : "spot");
  auto op =
      fetch_venue_answer(bitmex_target("/api/v1/instrument/active", relay), venue_http_client(market::Venue::Bitmex));
  auto answer = co_await std::move(op);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const kit::JsonValue& root = answer->json;
  if (root.is_array()) co_return instrument_rows(root.items(), perp);
  if (const kit::JsonValue* p = root.is_object() ? root.find("pairs") : nullptr; p && p->is_array())
    co_return instrument_rows(p->items(), perp);
  co_return std::unexpected(shape_error(*answer, "bitmex instruments: unexpected response shape"));
}

}  // namespace

std::optional<std::string_view> bitmex_bin(market::Timeframe tf) {
  using K = market::TimeframeKind;
  // A timeframe without a bucket size here is refused by bitmex_candles; no larger bars are
  // assembled from smaller ones.
  static constexpr std::pair<K, std::string_view> kBitmexCodes[] = {
      {K::M1, "1m"},
      {K::M5, "5m"},
      {K::H1, "1h"},
      {K::D1, "1d"},
  };
  return timeframe_code(tf, kBitmexCodes);
}

std::string bitmex_contract_symbol(const market::VenueSymbol& s) {
  // BTC as the base becomes XBT; other bases go out unchanged.
  const std::string base = s.base == "BTC" ? std::string("XBT") : s.base;
  return s.is_perp ? base + s.quote : base + "_" + s.quote;
}

std::vector<market::Candle> decode_bitmex_bucket_rows(std::span<const kit::JsonValue> rows, std::int64_t bin_len) {
  std::vector<market::Candle> out;
  out.reserve(rows.size());
  for (const auto& e : rows) {
    if (!e.is_object()) continue;
    const auto* ts = e.find("timestamp");
    if (!ts || !ts->is_string()) continue;
    auto t = kit::parse_rfc3339(ts->as_string());
    if (!t) continue;
    const std::int64_t stamp = t->unix_ms();
    // Left unset on purpose of the loop below: the values are read only after all four prices were
    // found, and a bucket lacking one of them is skipped whole.
    double v[4];
    bool ok = true;
    const char* keys[4] = {"open", "high", "low", "close"};
    for (int i = 0; i < 4 && ok; ++i) {
      const auto* f = e.find(keys[i]);
      ok = f && f->is_number();
      if (ok) v[i] = f->as_f64();
    }
    if (!ok) continue;
    const auto* vol = e.find("volume");
    // A missing volume does not cost the bar; it is kept with volume 0.
    const double volume = vol && vol->is_number() ? vol->as_f64() : 0;
    // A five-minute bucket stamped 00:05:00 becomes the bar that opens at 00:00:00, since bin_len
    // is then 300000 ms.
    out.push_back({stamp - bin_len, static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                   static_cast<float>(v[3]), static_cast<float>(volume)});
  }
  return out;
}

std::vector<market::Candle> decode_candle_rows(std::span<const kit::JsonValue> rows) {
  std::vector<market::Candle> out;
  out.reserve(rows.size());
  for (const auto& e : rows) {
    // Extra columns after the sixth are ignored, while a shorter row is skipped.
    if (!e.is_array() || e.size() < 6) continue;
    const auto it = e.items();
    if (!std::all_of(it.begin(), it.begin() + 6, [](const kit::JsonValue& x) { return x.is_number(); })) continue;
    std::int64_t t = 0;
    // The time must be an integer that fits a signed 64-bit value. A row with a fractional time,
    // or an unsigned one above INT64_MAX, is skipped and not rounded or wrapped.
    if (it[0].kind() == kit::JsonKind::Int)
      t = it[0].as_i64();
    else if (it[0].kind() == kit::JsonKind::UInt && it[0].as_u64() <= static_cast<std::uint64_t>(INT64_MAX))
      t = static_cast<std::int64_t>(it[0].as_u64());
    else
      continue;
    out.push_back({t, static_cast<float>(it[1].as_f64()), static_cast<float>(it[2].as_f64()),
                   static_cast<float>(it[3].as_f64()), static_cast<float>(it[4].as_f64()),
                   static_cast<float>(it[5].as_f64())});
  }
  return out;
}

std::string bitmex_end_time_param(std::int64_t end_ms, std::int64_t bin_len) {
  // The comparison is made before the addition, so an end time close to the largest value is held
  // at that maximum and does not overflow.
  const std::int64_t stamp = end_ms > std::numeric_limits<std::int64_t>::max() - bin_len
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : end_ms + bin_len;
  // With end_ms 1700000000999 and a one-minute bin, the stamp 1700000060999 is cut to 1700000060
  // seconds, which is 2023-11-14T22:14:20+00:00.
  const std::int64_t secs = stamp / 1000;  // toward zero, milliseconds dropped
  auto text = kit::format_rfc3339_ms(secs * 1000, kit::Rfc3339Fraction::None, false);
  // Past the date range the request still goes out, for the latest bars.
  if (!text) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    text = kit::format_rfc3339_ms(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count(),
                                  kit::Rfc3339Fraction::None, false);
  }
  // The offset contains a "+", which query parsers commonly read as a space, so the text must be
  // encoded.
  return kit::percent_encode(text.value_or(""));
}

net::Task<std::expected<market::CandleSeries, std::string>> bitmex_candles(market::VenueSymbol symbol,
                                                                           market::Timeframe tf, std::uint64_t limit,
                                                                           std::optional<std::int64_t> end) {
  const auto bin = bitmex_bin(tf);
  if (!bin) return unsupported_timeframe("BitMEX", tf);
  PageLoop loop{static_cast<std::size_t>(std::min<std::uint64_t>(limit, kBitmexPageSize)), false, &end_before};
  // The bin length travels with its code, so both the end time and the decoded stamps of a page
  // follow the same timeframe. Symbol and code are copied per call, because a later page needs
  // them again.
  PageFetch page = [symbol = std::move(symbol), b = std::string(*bin), len = bin_ms(tf)](
                       std::size_t n, std::optional<std::int64_t> e) {
    auto s = symbol;
    auto bb = b;
    return bitmex_page_coro(std::move(s), std::move(bb), len, n, e);
  };
  return fetch_candle_pages(std::move(loop), limit, end, std::move(page));
}

net::Task<std::expected<Ticker24h, std::string>> bitmex_ticker(market::VenueSymbol symbol) {
  return bitmex_ticker_coro(std::move(symbol));
}

net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> bitmex_instruments(bool perp) {
  return bitmex_instruments_coro(perp);
}

}  // namespace korvane::feed
