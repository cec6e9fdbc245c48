/*
 * Loads candle history of any length and timeframe from Binance's klines. A timeframe the exchange
 * doesn't offer is mapped to a smaller base interval, fetched in that interval and merged into
 * larger bars. Long requests are split into pages that run concurrently and are joined oldest
 * first. The path runs from fetch_coro through paged_coro to history_page_coro, with decode_klines
 * turning each body into a series.
 */
#include "korvane-core/feed/binance_history.h"

#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/child_tasks.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/http_status.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/utf8.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

namespace korvane::feed {

namespace {

using market::Timeframe;
using market::TimeframeKind;
using HistorySeriesResult = std::expected<market::CandleSeries, std::string>;

// Keeps error messages short when the server answers with a large page.
std::string head200(std::string_view body) { return std::string(kit::take_chars(body, 200)); }

// Kline prices and volumes arrive as JSON strings, so a bare number reads as 0 here just like a
// missing field.
float text_f32(const kit::JsonValue* v) {
  if (!v || !v->is_string()) return 0.0f;
  return static_cast<float>(parse_f64_or_zero(v->as_string()));
}

}  // namespace

// W3 is not a custom kind, yet it has to be built from weekly bars, so it needs its own exclusion.
bool binance_native_timeframe(Timeframe tf) { return !tf.is_custom() && tf.kind != TimeframeKind::W3; }

// Returns the interval to fetch and how many of its bars make one target bar. 45 minutes becomes
// 15m times 3, and 7 minutes becomes 1m times 7. Nothing means that no merging applies: the
// timeframe is native, or it is custom with a count of 0.
std::optional<std::pair<Timeframe, std::uint64_t>> binance_base_interval(Timeframe tf) {
  if (tf.kind == TimeframeKind::W3) return std::pair{Timeframe(TimeframeKind::W1), std::uint64_t{3}};
  if (!tf.is_custom()) return std::nullopt;
  const std::uint64_t n = tf.count;
  if (n == 0) return std::nullopt;
  // The first divisor that fits wins, so the steps must be listed from large to small. 90 minutes
  // then needs three 30m bars per target bar instead of six 15m bars.
  auto pick = [n](std::initializer_list<std::pair<std::uint64_t, TimeframeKind>> steps, TimeframeKind unit) {
    for (auto [m, k] : steps)
      if (n % m == 0) return std::pair{Timeframe(k), n / m};
    return std::pair{Timeframe(unit), n};
  };
  switch (tf.kind) {
    case TimeframeKind::CustomSeconds:
      return std::pair{Timeframe(TimeframeKind::S1), n};
    case TimeframeKind::CustomMinutes:
      return pick({{30, TimeframeKind::M30}, {15, TimeframeKind::M15}, {5, TimeframeKind::M5}, {3, TimeframeKind::M3}},
                  TimeframeKind::M1);
    case TimeframeKind::CustomHours:
      return pick({{12, TimeframeKind::H12}, {6, TimeframeKind::H6}, {4, TimeframeKind::H4}, {2, TimeframeKind::H2}},
                  TimeframeKind::H1);
    case TimeframeKind::CustomDays:
      return std::pair{Timeframe(TimeframeKind::D1), n};
    case TimeframeKind::CustomWeeks:
      return std::pair{Timeframe(TimeframeKind::W1), n};
    case TimeframeKind::CustomMonths:
      return std::pair{Timeframe(TimeframeKind::MN1), n};
    default:
      return std::nullopt;
  }
}

// Merges neighbouring bars that share the same start in the target timeframe. Only the last output
// bar is compared, so the input must be in time order; otherwise one period would appear more than
// once. The open comes from the first bar of a group, the close from the last, and volumes add up.
market::CandleSeries candle_series_resample(const market::CandleSeries& in, Timeframe tf) {
  auto out = market::candle_series_with_capacity(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = market::candle_series_get(in, i);
    const std::int64_t start = market::timeframe_bar_start(tf, c.time);
    if (out.empty() || out.time.back() != start) {
      auto row = c;
      row.time = start;
      market::candle_series_push(out, row);
      continue;
    }
    float& hi = out.high.back();
    float& lo = out.low.back();
    // NaN is handled apart because std::max and std::min would give a result that depends on the
    // argument order. A real value replaces NaN, and a NaN input leaves the bar as it is.
    hi = std::isnan(hi) ? c.high : (std::isnan(c.high) ? hi : std::max(hi, c.high));
    lo = std::isnan(lo) ? c.low : (std::isnan(c.low) ? lo : std::min(lo, c.low));
    out.close.back() = c.close;
    out.volume.back() += c.volume;
  }
  return out;
}

// Fails only if the body is not a JSON array. Rows are never dropped: a short or malformed one
// still yields a candle, with 0 for prices it can't read.
HistorySeriesResult decode_klines(std::string_view body) {
  auto v = kit::parse_json(body);
  if (!v) return std::unexpected(v.error().to_string());
  if (!v->is_array()) return std::unexpected(std::string("expected an array"));
  auto out = market::candle_series_with_capacity(v->size());
  for (const auto& row : v->items()) {
    // Gives null for a row that isn't an array or is too short, which the readers below accept.
    auto at = [&](std::size_t i) -> const kit::JsonValue* {
      return row.is_array() && i < row.size() ? &row.items()[i] : nullptr;
    };
    market::Candle c;
    if (const auto* t = at(0); t && t->is_integer() && !t->out_of_range()) {
      // An unsigned time must fit a signed 64-bit value; if it doesn't, the candle keeps its
      // default time.
      if (t->kind() == kit::JsonKind::Int || t->as_u64() <= static_cast<std::uint64_t>(INT64_MAX)) c.time = t->as_i64();
    }
    c.open = text_f32(at(1));
    c.high = text_f32(at(2));
    c.low = text_f32(at(3));
    c.close = text_f32(at(4));
    c.volume = text_f32(at(5));
    market::candle_series_push(out, c);
  }
  return out;
}

namespace {

// Fetches one page. The end time has to be added to both the native and the relay path, since
// either may become the target.
net::Task<HistorySeriesResult> history_page_coro(std::string pair, std::string interval, std::uint64_t limit,
                                                 std::optional<std::int64_t> end, bool is_futures) {
  market::BinanceSymbol s;
  s.pair = pair;
  s.is_futures = is_futures;
  auto native = fmt::format("/klines?symbol={}&interval={}&limit={}", pair, interval, limit);
  auto relay =
      fmt::format("/v1/klines?symbol={}&interval={}&limit={}&market={}", pair, interval, limit, binance_market(s));
  if (end) {
    native += fmt::format("&endTime={}", *end);
    relay += fmt::format("&endTime={}", *end);
  }
  auto target = binance_request_target(s, native, relay);
  auto op = binance_http_client().get(target.url, target.headers());
  auto res = co_await std::move(op);
  if (!res) co_return std::unexpected(res.error().text);
  if (!res->is_success())
    co_return std::unexpected(
        fmt::format("kline fetch {} -> {}: {}", target.url, kit::http_status_text(res->status), head200(res->body)));
  auto series = decode_klines(res->body);
  if (!series)
    co_return std::unexpected(
        fmt::format("kline decode {}: {}; body head: {}", target.url, series.error(), head200(res->body)));
  co_return std::move(*series);
}

// Page 0 is the newest and higher pages reach further back. They are requested together, collected
// in whatever order they finish and then joined by index.
net::Task<HistorySeriesResult> paged_coro(std::string symbol, Timeframe tf, std::uint64_t limit,
                                          std::optional<std::int64_t> end) {
  const std::string label = market::timeframe_label(tf);
  if (!binance_native_timeframe(tf))
    co_return std::unexpected(fmt::format("Unsupported native Binance interval: {}", label));
  if (limit == 0) co_return market::CandleSeries{};
  auto parsed = parse_binance_symbol_or_err(symbol);
  if (!parsed) co_return std::unexpected(std::move(parsed.error()));
  const std::int64_t d = market::timeframe_duration_ms(tf);
  std::int64_t anchor = 0;
  if (end) {
    anchor = *end;
  } else {
    const std::int64_t now = std::max<std::int64_t>(0, kit::system_clock()->now_unix_ms());
    // Without an end, pages are counted back from the close of the running bar. With 60000 ms bars
    // and now at 150000, that is 150000 - 30000 + 60000 = 180000.
    anchor = now - now % d + d;
  }
  // Rounds up without adding to limit first, which could overflow for huge values.
  const std::uint64_t pages = limit / kline_page_size + (limit % kline_page_size ? 1 : 0);
  detail::ChildTasks<HistorySeriesResult> group;
  auto ex = co_await boost::asio::this_coro::executor;
  for (std::uint64_t u = 0; u < pages; ++u) {
    // Only the last page can be smaller, so the shortfall falls on the oldest bars.
    const std::uint64_t n = std::min<std::uint64_t>(limit - kline_page_size * u, kline_page_size);
    std::optional<std::int64_t> page_end;
    // The newest page has no end time unless the caller gave one. Each further page ends one full
    // page of bars earlier; the product is taken in 128 bits because it can exceed 64.
    if (u != 0 || end) {
      // Saturating: very old pages just ask for times before the epoch.
      const __int128 back = static_cast<__int128>(kline_page_size) * u * d;
      const __int128 e = static_cast<__int128>(anchor) - back;
      page_end = static_cast<std::int64_t>(std::max<__int128>(e, std::numeric_limits<std::int64_t>::min()));
    }
    // The page number travels with the task and comes back as idx, which is how a result finds its
    // slot.
    group.start(ex, binance_klines_page(parsed->pair, label, n, page_end, parsed->is_futures), u);
  }
  std::vector<std::optional<HistorySeriesResult>> results(pages);
  std::size_t cursor = 0, received = 0;
  while (cursor < pages) {
    // Moves past finished pages in index order. A failed page is reported only once all newer
    // pages have succeeded, so the error returned doesn't depend on which request finished first.
    while (cursor < pages && results[cursor]) {
      auto& r = *results[cursor];
      if (!r) co_return std::unexpected(std::move(r.error()));
      ++cursor;
    }
    if (cursor >= pages || received >= pages) break;
    auto op = group.next();
    auto got = co_await std::move(op);
    if (!got) break;
    ++received;
    auto& [idx, outcome] = *got;
    // A task that itself failed is stored as a page error, so the check above treats both kinds
    // alike.
    if (!outcome)
      results[idx] = HistorySeriesResult(std::unexpected(fmt::format("page task join error: {}", outcome.error())));
    else
      results[idx] = std::move(*outcome);
  }
  std::size_t total = 0;
  for (auto& r : results) total += (*r)->size();
  auto out = market::candle_series_with_capacity(total);
  // Runs from the highest index down, because that page holds the oldest bars and the series must
  // ascend.
  for (std::size_t i = pages; i-- > 0;) {
    if ((*results[i])->empty()) continue;
    market::candle_series_append(out, **results[i]);
  }
  // Page ends are computed from one fixed bar length, so neighbouring pages can repeat bars; this
  // pass leaves only increasing times.
  market::candle_series_retain_increasing(out);
  co_return out;
}

net::Task<HistorySeriesResult> fetch_coro(std::string symbol, Timeframe tf, std::uint64_t limit,
                                          std::optional<std::int64_t> end) {
  auto base = binance_base_interval(tf);
  // A custom timeframe with count 0 also comes this way and is refused by the native check in
  // paged_coro.
  if (!base) {
    auto op = binance_klines_paged(std::move(symbol), tf, limit, end);
    co_return co_await std::move(op);
  }
  const auto [b, k] = *base;
  std::uint64_t want = 0;
  // Asks for enough base bars plus two spare: 100 bars of 45 minutes need 100 * 3 + 2 = 302 bars
  // of 15 minutes. On overflow the largest value is used, as a wrapped product could ask for far
  // too few.
  if (__builtin_mul_overflow(limit, k, &want) || __builtin_add_overflow(want, std::uint64_t{2}, &want))
    want = std::numeric_limits<std::uint64_t>::max();
  auto op = binance_klines_paged(std::move(symbol), b, want, end);
  auto raw = co_await std::move(op);
  if (!raw) co_return std::unexpected(std::move(raw.error()));
  auto out = candle_series_resample(*raw, tf);
  // Surplus bars are dropped from the front, so the newest ones stay. The oldest merged bar is the
  // first to go, and it may cover only part of its period.
  if (out.size() > limit) market::candle_series_drop_front(out, out.size() - limit);
  co_return out;
}

}  // namespace

net::Task<HistorySeriesResult> binance_klines_page(std::string pair, std::string interval, std::uint64_t limit,
                                                   std::optional<std::int64_t> end, bool is_futures) {
  return history_page_coro(std::move(pair), std::move(interval), limit, end, is_futures);
}

net::Task<HistorySeriesResult> binance_klines_paged(std::string symbol, Timeframe tf, std::uint64_t limit,
                                                    std::optional<std::int64_t> end) {
  return paged_coro(std::move(symbol), tf, limit, end);
}

net::Task<HistorySeriesResult> binance_fetch_candles(std::string symbol, Timeframe tf, std::uint64_t limit,
                                                     std::optional<std::int64_t> end) {
  return fetch_coro(std::move(symbol), tf, limit, end);
}

}  // namespace korvane::feed
