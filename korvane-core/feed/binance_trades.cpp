/*
 * Fetches trade history over HTTP from Binance or a relay and turns the JSON rows into trades. A
 * time range is cut into windows, which run as child tasks with a bounded number in flight; each
 * window is retried as a whole, pages through its rows by time and then by id, and its trades are
 * merged and sorted at the end. Two simpler paths make a single request, one for a page of
 * aggregate trades and one for recent trades. Failures travel as text inside std::expected, and
 * the retry decision reads that text, so the wording of an error matters. The windows share a
 * progress object and an abandon flag, and both pointers may be null.
 */
#include "korvane-core/feed/binance_trades.h"

#include <spdlog/spdlog.h>
#include "korvane-core/feed/binance_rest.h"
#include "korvane-core/feed/binance_stream.h"
#include "korvane-core/feed/child_tasks.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/row_codecs.h"
#include "korvane-core/net/http_error.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace korvane::feed {

namespace {

using TradesResult = std::expected<std::vector<market::Trade>, std::string>;

// The static local is built once, on the first call, and later calls share the same logger.
std::shared_ptr<spdlog::logger> rest_log() {
  static auto l = kit::logger("korvane_core::feed::binance_rest::native");
  return l;
}

// Ordinary decimal parsing: sign, exponent, and the words inf / infinity / nan in any case.
std::optional<float> parse_f32(std::string_view text) {
  // The sign is taken off by hand because std::from_chars does not accept a leading plus.
  std::string_view t = text;
  bool neg = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  float out = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // The whole text has to be consumed, so "1.5x" is rejected rather than read as 1.5.
  if (ptr != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched here; the kit reads it as infinity or zero.
    out = static_cast<float>(kit::parse_decimal_double(t));
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return neg ? -out : out;
}

// Wire form of one recent trade. Price and quantity stay text here and become floats in
// decode_recent_trades.
struct RecentRow {
  std::uint64_t id = 0;
  std::string price, qty;
  std::int64_t time = 0;
  bool is_buyer_maker = false;
};

}  // namespace
}  // namespace korvane::feed

KORVANE_ROW_FIELDS(korvane::feed::RecentRow, "Row") {
  v(column("id"), row.id), v(column("price"), row.price), v(column("qty"), row.qty), v(column("time"), row.time),
      v(column("isBuyerMaker"), row.is_buyer_maker);
}
KORVANE_ROW_FIELDS(korvane::feed::AggTradeRow, "AggTradeRow") {
  v(column("p"), row.p), v(column("a"), row.a), v(column("q"), row.q), v(column("m"), row.m), v(column("T"), row.T);
}

namespace korvane::feed {
namespace {

// The type_identity argument carries no data. It selects the overload by type and lets templates
// in other namespaces find it by argument-dependent lookup.
std::expected<RecentRow, kit::JsonError> json_decode(std::type_identity<RecentRow>, const kit::JsonValue& v,
                                                     kit::JsonSource src) {
  return kit::read_record<RecentRow>(v, src);
}

}  // namespace

std::expected<AggTradeRow, kit::JsonError> json_decode(std::type_identity<AggTradeRow>, const kit::JsonValue& v,
                                                       kit::JsonSource src) {
  return kit::read_record<AggTradeRow>(v, src);
}

// Turns a row into a trade, or nothing when a number does not parse or is not above zero. Callers
// skip such rows without failing the page.
std::optional<market::Trade> agg_trade_row_to_trade(AggTradeRow row) {
  auto p = parse_f32(row.p);
  auto q = parse_f32(row.q);
  if (!p || !q) return std::nullopt;
  // Written as a negated comparison so that NaN is rejected too: NaN > 0 is false, whereas a test
  // for p <= 0 would let it through.
  if (!(*p > 0.0f) || !(*q > 0.0f)) return std::nullopt;
  return market::Trade{row.T, *p, *q, row.m ? market::kTradeSideSell : market::kTradeSideBuy};
}

std::expected<std::vector<AggTradeRow>, std::string> decode_agg_trade_rows(std::string_view body) {
  auto rows = kit::read_json_text<std::vector<AggTradeRow>>(body);
  if (!rows) return std::unexpected(fmt::format("error decoding response body: {}", rows.error().to_string()));
  return std::move(*rows);
}

// Unlike the aggregate path, a price or quantity that does not parse becomes 0 and the row is
// kept, so the output has as many entries as the input. The maker flag is inverted on the way out.
std::expected<std::vector<RecentTrade>, std::string> decode_recent_trades(std::string_view body) {
  auto rows = kit::read_json_text<std::vector<RecentRow>>(body);
  if (!rows) return std::unexpected(fmt::format("error decoding response body: {}", rows.error().to_string()));
  std::vector<RecentTrade> out;
  out.reserve(rows->size());
  for (auto& r : *rows) {
    out.push_back(RecentTrade{r.id, r.time, parse_f32(r.price).value_or(0.0f), parse_f32(r.qty).value_or(0.0f),
                              !r.is_buyer_maker});
  }
  return out;
}

// Cuts [start_ms, end_ms) into adjoining half-open windows, in order; an empty or reversed range
// gives none. Longer ranges get longer windows: 5 minutes up to 4 hours, 15 minutes up to 24
// hours, 55 minutes beyond. One hour gives 12 windows; 25 hours give 28, the last only 15 minutes
// long.
std::vector<std::pair<std::int64_t, std::int64_t>> agg_trade_windows(std::int64_t start_ms, std::int64_t end_ms) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  if (start_ms >= end_ms) return out;
  std::int64_t span = 0;
  // Extreme bounds can differ by more than an int64 holds; such a span counts as the largest one
  // and takes the longest window.
  if (__builtin_sub_overflow(end_ms, start_ms, &span)) span = std::numeric_limits<std::int64_t>::max();
  const std::int64_t len = span <= 14'400'000 ? 300'000 : span <= 86'400'000 ? 900'000 : 3'300'000;
  for (std::int64_t s = start_ms; s < end_ms;) {
    std::int64_t e = 0;
    // The last window is cut at end_ms. An overflowing sum also lands there, which ends the loop.
    if (__builtin_add_overflow(s, len, &e) || e > end_ms) e = end_ms;
    out.emplace_back(s, e);
    s = e;
  }
  return out;
}

// Decides from the error text alone whether window_attempt is worth repeating. "HTTP status 429"
// is retried, "HTTP status 400" is not. The words are matched as case-sensitive substrings.
bool agg_trades_error_is_retryable(std::string_view text) {
  // Status numbers must stand alone: transport errors quote the URL, whose times hold digits.
  for (int code : {429, 418, 500, 502, 503, 504})
    if (net::text_mentions_status(text, code)) return true;
  for (std::string_view w : {"timeout", "timed out", "connection", "reset", "dns"})
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}

namespace {

// Fetches and decodes one page. The symbol is held by reference, so the caller's object must live
// until the task finishes; the callers here keep it in their own coroutine frame while they await.
net::Task<std::expected<std::vector<AggTradeRow>, std::string>> agg_page(const market::BinanceSymbol& s,
                                                                         std::string native, std::string relay) {
  auto target = binance_request_target(s, native, relay);
  auto op = binance_http_client().get(target.url, target.headers());
  auto res = co_await std::move(op);
  if (!res) co_return std::unexpected(res.error().text);
  // No URL in the text: its times and ids would match the retry words by accident.
  if (res->status >= 400 && res->status <= 599)
    co_return std::unexpected(fmt::format("aggTrades request failed: HTTP status {}", res->status));
  co_return decode_agg_trade_rows(res->body);
}

// One attempt: the window's first page by time, then pages by id while pages come back full.
net::Task<TradesResult> window_attempt(const market::BinanceSymbol& s, std::int64_t start, std::int64_t end) {
  // The relay takes the bare pair; the market key says spot or futures.
  const std::string& sym = s.pair;
  const auto market = binance_market(s);
  std::vector<market::Trade> out;
  // The window excludes its end while endTime is inclusive, hence end - 1. For the window [0,
  // 300000) the request stops at 299999, and a trade at 300000 belongs to the next window only.
  std::string native = fmt::format("/aggTrades?symbol={}&startTime={}&endTime={}&limit=1000", s.pair, start, end - 1);
  std::string relay =
      fmt::format("/v1/agg_trades?symbol={}&market={}&startTime={}&endTime={}&limit=1000", sym, market, start, end - 1);
  auto first_op = agg_page(s, std::move(native), std::move(relay));
  auto first = co_await std::move(first_op);
  if (!first) co_return std::unexpected(std::move(first.error()));
  for (auto& r : *first)
    if (auto t = agg_trade_row_to_trade(r)) out.push_back(*t);
  // The raw row count decides, not the number of trades kept: a full page with a few rejected rows
  // still means there may be more.
  if (first->size() != 1000) co_return out;
  // fromId is inclusive, so paging resumes one past the last id seen; otherwise that row would
  // appear twice.
  std::uint64_t next_id = first->back().a + 1;
  for (int page = 0; page < agg_trades_max_id_pages; ++page) {
    std::string page_native = fmt::format("/aggTrades?symbol={}&fromId={}&limit=1000", s.pair, next_id);
    std::string page_relay =
        fmt::format("/v1/agg_trades?symbol={}&market={}&fromId={}&limit=1000", sym, market, next_id);
    auto op = agg_page(s, std::move(page_native), std::move(page_relay));
    auto rows = co_await std::move(op);
    if (!rows) co_return std::unexpected(std::move(rows.error()));
    if (rows->empty()) break;
    bool past_end = false;
    for (auto& r : *rows) {
      // Requests by id carry no end time, so the rows themselves have to show where the window
      // stops.
      if (r.T >= end) {
        past_end = true;
        break;
      }
      if (auto t = agg_trade_row_to_trade(r)) out.push_back(*t);
    }
    if (past_end) break;
    next_id = rows->back().a + 1;
  }
  co_return out;
}

// Runs window_attempt until it succeeds, fails for good or uses up its attempts. Each attempt
// starts again from the first page and a failed one drops its trades, so a retry adds no
// duplicates.
net::Task<TradesResult> window_coro(std::string pair, bool is_futures, std::int64_t start, std::int64_t end,
                                    std::shared_ptr<AggTradesProgress> progress,
                                    std::shared_ptr<std::atomic<bool>> abandoned) {
  market::BinanceSymbol s;
  s.pair = std::move(pair);
  s.is_futures = is_futures;
  const auto timing = binance_timing();
  auto wait = timing.agg_retry_base;
  std::string last_error;
  for (int attempt = 1; attempt <= agg_trades_attempts; ++attempt) {
    // The flag is read only before an attempt; one already under way runs to its end.
    if (abandoned && abandoned->load()) co_return std::unexpected(std::string("aggTrades fetch abandoned"));
    auto op = window_attempt(s, start, end);
    auto r = co_await std::move(op);
    if (r) co_return r;
    last_error = std::move(r.error());
    // Checked before the wait, so the last failure returns at once instead of sleeping first.
    if (attempt == agg_trades_attempts || !agg_trades_error_is_retryable(last_error)) break;
    if (progress) progress->retries.fetch_add(1, std::memory_order_relaxed);
    auto sl = net::sleep_for(wait);
    co_await std::move(sl);
    // The wait doubles up to a ceiling. With the default timing it goes 400, 800, 1600, 3200, 6400
    // and then 8000 ms, as far as the attempts reach.
    wait = std::min(wait * 2, timing.agg_retry_max);
  }
  co_return std::unexpected(std::move(last_error));
}

net::Task<TradesResult> windowed_coro(std::string symbol, std::int64_t start_ms, std::int64_t end_ms,
                                      std::shared_ptr<AggTradesProgress> progress) {
  // An empty range succeeds with no trades before the symbol is even parsed, and leaves the
  // progress counters untouched. It also ensures at least one window below.
  if (start_ms >= end_ms) co_return std::vector<market::Trade>{};
  auto parsed = parse_binance_symbol_or_err(symbol);
  if (!parsed) co_return std::unexpected(std::move(parsed.error()));
  const auto windows = agg_trade_windows(start_ms, end_ms);
  if (progress) {
    progress->total.store(static_cast<std::uint32_t>(windows.size()));
    progress->done.store(0);
    progress->retries.store(0);
  }
  detail::ChildTasks<TradesResult> group;
  auto ex = co_await boost::asio::this_coro::executor;
  std::size_t started = 0;
  // Starts the next window in order. Callers must check started against the window count first,
  // since the index is not tested here.
  auto start_next = [&] {
    const auto& [s, e] = windows[started];
    group.start(ex, binance_agg_trades_window(parsed->pair, parsed->is_futures, s, e, progress, group.abandoned()),
                started);
    ++started;
  };
  while (started < windows.size() && started < agg_trades_max_windows_in_flight) start_next();
  std::vector<market::Trade> out;
  std::size_t failed = 0;
  // Each finished window makes room for one more, so the number in flight never exceeds the
  // initial batch.
  for (std::size_t finished = 0; finished < windows.size(); ++finished) {
    auto op = group.next();
    auto got = co_await std::move(op);
    if (!got) break;
    auto& outcome = got->second;
    // Two layers of failure: the outer one means the task itself broke, the inner one that the
    // fetch returned an error. Either costs only that window.
    if (!outcome) {
      ++failed;
      rest_log()->warn("aggTrades task panicked: {}", outcome.error());
    } else if (!*outcome) {
      ++failed;
      rest_log()->warn("aggTrades window failed: {}", outcome->error());
    } else {
      out.insert(out.end(), (*outcome)->begin(), (*outcome)->end());
    }
    if (progress) progress->done.fetch_add(1, std::memory_order_relaxed);
    if (started < windows.size()) start_next();
  }
  // Only a total failure is an error. If 11 of 12 windows fail, the caller still gets the trades
  // of the twelfth, and the gaps show up only in the log.
  if (failed == windows.size())
    co_return std::unexpected(
        fmt::format("aggTrades fetch failed for all {} windows (likely rate-limited)", windows.size()));
  // Windows are appended in the order they finish, not in time order.
  std::sort(out.begin(), out.end(), [](const market::Trade& a, const market::Trade& b) { return a.time < b.time; });
  co_return out;
}

net::Task<std::expected<std::vector<RecentTrade>, std::string>> recent_trades_coro(std::string symbol,
                                                                                   std::uint64_t limit) {
  auto parsed = parse_binance_symbol_or_err(symbol);
  if (!parsed) co_return std::unexpected(std::move(parsed.error()));
  // The limit is capped at 1000, and no relay path is offered for this request.
  auto target = binance_request_target(
      *parsed, fmt::format("/trades?symbol={}&limit={}", parsed->pair, std::min<std::uint64_t>(limit, 1000)),
      std::nullopt);
  auto op = binance_get(std::move(target));
  auto body = co_await std::move(op);
  if (!body) co_return std::unexpected(std::move(body.error()));
  co_return decode_recent_trades(*body);
}

}  // namespace

// Takes its arguments by value and moves them on, so the coroutine frame owns the pair and shares
// the progress and flag for as long as it runs.
net::Task<TradesResult> binance_agg_trades_window(std::string pair, bool is_futures, std::int64_t start_ms,
                                                  std::int64_t end_ms, std::shared_ptr<AggTradesProgress> progress,
                                                  std::shared_ptr<std::atomic<bool>> abandoned) {
  return window_coro(std::move(pair), is_futures, start_ms, end_ms, std::move(progress), std::move(abandoned));
}

net::Task<TradesResult> binance_agg_trades_windowed(std::string symbol, std::int64_t start_ms, std::int64_t end_ms,
                                                    std::shared_ptr<AggTradesProgress> progress) {
  return windowed_coro(std::move(symbol), start_ms, end_ms, std::move(progress));
}

net::Task<std::expected<std::vector<RecentTrade>, std::string>> binance_recent_trades(std::string symbol,
                                                                                      std::uint64_t limit) {
  return recent_trades_coro(std::move(symbol), limit);
}

namespace {

// One request with no retry. The limit is forced into 1 to 1000, so 0 asks for one row. end_ms is
// exclusive: 1000 is sent as endTime=999. Without it no time bound is sent. The smallest int64 is
// passed unchanged because subtracting 1 would overflow.
net::Task<TradesResult> agg_page_coro(std::string symbol, std::uint64_t limit, std::optional<std::int64_t> end_ms) {
  auto parsed = parse_binance_symbol_or_err(symbol);
  if (!parsed) co_return std::unexpected(std::move(parsed.error()));
  const std::uint64_t n = std::clamp<std::uint64_t>(limit, 1, 1000);
  std::string end;
  if (end_ms)
    end = fmt::format("&endTime={}", *end_ms == std::numeric_limits<std::int64_t>::min() ? *end_ms : *end_ms - 1);
  std::string native = fmt::format("/aggTrades?symbol={}&limit={}{}", parsed->pair, n, end);
  std::string relay =
      fmt::format("/v1/agg_trades?symbol={}&market={}&limit={}{}", parsed->pair, binance_market(*parsed), n, end);
  auto op = agg_page(*parsed, std::move(native), std::move(relay));
  auto rows = co_await std::move(op);
  if (!rows) co_return std::unexpected(std::move(rows.error()));
  std::vector<market::Trade> out;
  out.reserve(rows->size());
  for (auto& r : *rows)
    if (auto t = agg_trade_row_to_trade(r)) out.push_back(*t);
  // A stable sort keeps trades of the same millisecond in the order they were received.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  co_return out;
}

}  // namespace

net::Task<TradesResult> binance_agg_trades_page(std::string symbol, std::uint64_t limit,
                                                std::optional<std::int64_t> end_ms) {
  return agg_page_coro(std::move(symbol), limit, end_ms);
}

}  // namespace korvane::feed
