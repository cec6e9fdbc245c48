/*
 * Turns quote, candle and market-state requests into vendor_get calls and their answers into the
 * terminal's own types. The public fetch functions pass their arguments by value into coroutines,
 * whose frames keep them alive across the wait. Batch quotes go through read_batch_resp and then
 * batch_result, which puts the caller's spelling of each symbol back. History takes the longest
 * path: timeframe to interval, request, bars, weekend trimming, wick clipping, in that order. A
 * failed request comes back as an error value, while a single unreadable bar or batch entry is
 * left out and the rest is kept.
 */
#include "korvane-core/feed/twelvedata/price_requests.h"

#include "korvane-core/net/runtime.h"

#include <spdlog/spdlog.h>
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_codecs.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

// Pairs each JSON key with its struct field. The std::optional members go through nullable, the
// others through column, so a field that changes between the two kinds must change here as well.
KORVANE_ROW_FIELDS(korvane::twelvedata::MarketState, "MarketState") {
  v(column("name"), row.name), v(column("code"), row.code), v(nullable("country"), row.country),
      v(column("is_market_open"), row.is_market_open), v(nullable("time_after_open"), row.time_after_open),
      v(nullable("time_to_open"), row.time_to_open), v(nullable("time_to_close"), row.time_to_close);
}

namespace korvane::twelvedata {

namespace {
using market::CandleSeries;

// The function-local static is set up on the first call, not at program start, and is then shared
// by later calls.
auto& market_log() {
  static auto l = kit::logger("korvane_core::feed::twelvedata::market_data");
  return l;
}
// Batch quotes log under a shorter name than the candle code, so a log filter on one does not
// catch the other.
auto& batch_log() {
  static auto l = kit::logger("korvane_core::twelvedata");
  return l;
}
}  // namespace

// Removes one leading '$' at most: "$SPX" gives "SPX", "$$X" gives "$X", and an empty text stays
// empty.
std::string strip_index_prefix(std::string_view symbol) {
  if (!symbol.empty() && symbol.front() == '$') symbol.remove_prefix(1);
  return std::string(symbol);
}

// --- quotes -----------------------------------------------------------------------------

namespace {

// The parameters are coroutine values, so the client and symbol belong to the frame and the
// caller's copies may go away while the request runs.
net::Task<std::expected<Quote, TwelvedataError>> fetch_quote_impl(TwelvedataClient client, std::string symbol) {
  QueryParams params{{"symbol", strip_index_prefix(symbol)}};
  auto op = vendor_get<Quote>(std::move(client), "/quote", std::move(params), 1, text_decoder<Quote>(read_quote_text));
  co_return co_await std::move(op);
}

// Chooses between three paths: no symbols gives an empty map without a request, one symbol uses
// the plain quote request, and more are joined into one request.
net::Task<std::expected<QuoteMap, TwelvedataError>> fetch_batch_impl(TwelvedataClient client,
                                                                     std::vector<std::string> symbols) {
  if (symbols.empty()) co_return QuoteMap{};
  if (symbols.size() == 1) {
    auto op = fetch_quote_impl(std::move(client), symbols.front());
    auto q = co_await std::move(op);
    if (!q) co_return std::unexpected(std::move(q.error()));
    QuoteMap m;
    // The key is the caller's own text, '$' included, not the symbol named in the answer. The
    // batch path gets the same effect through batch_result.
    m.emplace(symbols.front(), std::move(*q));
    co_return m;
  }
  std::string joined;
  for (const auto& s : symbols) {
    // Testing the text built so far puts commas between symbols and none in front: "$SPX" and
    // "AAPL" become "SPX,AAPL".
    if (!joined.empty()) joined += ',';
    joined += strip_index_prefix(s);
  }
  // The cost counts symbols, not requests: three symbols in one call cost 3, and a symbol listed
  // twice counts twice. The std::min keeps the narrowing to 32 bits from wrapping.
  const auto cost = static_cast<std::uint32_t>(std::min<std::size_t>(symbols.size(), UINT32_MAX));
  QueryParams params{{"symbol", std::move(joined)}};
  Decoder<BatchResp> decode = [](std::string_view body) { return read_batch_resp(body); };
  auto op = vendor_get<BatchResp>(std::move(client), "/quote", std::move(params), cost, std::move(decode));
  auto resp = co_await std::move(op);
  if (!resp) co_return std::unexpected(std::move(resp.error()));
  // symbols is still needed here to map the vendor's keys back, which is why only the joined text
  // was moved into the request.
  co_return batch_result(symbols, std::move(*resp));
}

}  // namespace

net::Task<std::expected<Quote, TwelvedataError>> fetch_quote(TwelvedataClient client, std::string symbol) {
  return fetch_quote_impl(std::move(client), std::move(symbol));
}

net::Task<std::expected<QuoteMap, TwelvedataError>> fetch_quote_batch(TwelvedataClient client,
                                                                      std::vector<std::string> symbols) {
  return fetch_batch_impl(std::move(client), std::move(symbols));
}

// Accepts both answer shapes. Fails only when the body is not JSON, or is neither a quote nor an
// object; a bad entry inside the map form becomes an empty slot.
std::expected<BatchResp, std::string> read_batch_resp(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  BatchResp out;
  // The single form has to be tried first. A lone quote is an object too, so the map branch would
  // take its fields for symbols and yield nothing but empty slots.
  if (auto q = decode_quote(*parsed)) {
    out.single = std::move(*q);
    return out;
  }
  if (!parsed->is_object()) return std::unexpected("data did not match any variant of untagged enum Resp");
  const auto keys = parsed->keys();
  const auto items = parsed->items();
  // keys and items run in parallel: the value at index i belongs to the key at index i.
  for (size_t i = 0; i < keys.size(); ++i) {
    std::optional<Quote> slot;
    if (auto q = decode_quote(items[i])) slot = std::move(*q);
    auto same = std::find_if(out.entries.begin(), out.entries.end(), [&](const auto& e) { return e.first == keys[i]; });
    if (same != out.entries.end()) {
      // A repeated key replaces the earlier slot but keeps its position. The last one counts even
      // when it is unreadable, so a good quote followed by a bad one under the same key ends up
      // empty.
      same->second = std::move(slot);
    } else {
      out.entries.emplace_back(keys[i], std::move(slot));
    }
  }
  return out;
}

// Consumes the decoded answer and builds the map the caller sees. Symbols the vendor left out are
// simply absent, so callers must look up rather than assume one entry per request.
QuoteMap batch_result(const std::vector<std::string>& symbols, BatchResp resp) {
  std::unordered_map<std::string, std::string> caller_form;
  // Maps the vendor's spelling to the caller's: "$SPX" is stored as "SPX" to "$SPX". If the caller
  // passed both "SPX" and "$SPX", the later one in the list takes the entry.
  for (const auto& s : symbols) caller_form[strip_index_prefix(s)] = s;
  auto key_for = [&](const std::string& vendor_key) {
    auto it = caller_form.find(vendor_key);
    // A key the caller did not ask for under that spelling is kept as the vendor wrote it instead
    // of being lost.
    return it != caller_form.end() ? it->second : vendor_key;
  };
  QuoteMap out;
  if (resp.single) {
    // The key is built before the quote is moved from, since it is read out of that same quote.
    std::string key = key_for(resp.single->symbol);
    out[std::move(key)] = std::move(*resp.single);
    return out;
  }
  for (auto& [key, slot] : resp.entries) {
    if (!slot) {
      batch_log()->warn("quote_batch: dropping symbol {} (TD returned non-Quote payload)", key);
      continue;
    }
    out[key_for(key)] = std::move(*slot);
  }
  return out;
}

// --- time series ------------------------------------------------------------------------

std::string_view interval_wire(Interval i) {
  static constexpr std::string_view names[] = {"1min", "5min", "15min", "30min", "45min", "1h",
                                               "2h",   "4h",   "8h",    "1day",  "1week", "1month"};
  // The table is indexed by the enum's value, so names must stay in the order of Interval's
  // members. A value past the end falls back to "1min".
  const auto n = static_cast<std::size_t>(i);
  return n < std::size(names) ? names[n] : "1min";
}

// Builds the parameters without sending anything. Ascending order and UTC are fixed here because
// later steps rely on them: parse_bar_datetime reads the times as UTC, and the bars are pushed in
// the order they arrive.
QueryParams time_series_params(std::string_view symbol, Interval interval, std::uint32_t count, bool extended,
                               std::optional<std::int64_t> end_ms) {
  QueryParams p;
  p.emplace_back("symbol", strip_index_prefix(symbol));
  p.emplace_back("interval", std::string(interval_wire(interval)));
  // More than 5000 bars are never asked for; a larger count is cut without an error.
  p.emplace_back("outputsize", std::to_string(std::min<std::uint32_t>(count, 5000)));
  p.emplace_back("order", "asc");
  p.emplace_back("timezone", "UTC");
  if (extended) {
    // The class is looked up with the '$' still in place, unlike the symbol parameter above.
    // Extended hours are requested just for indices and stocks or ETFs; for other classes the flag
    // has no effect.
    const auto cls = market::asset_class_of_symbol(symbol);
    if (cls == "Index" || cls == "Stock/ETF") p.emplace_back("prepost", "true");
  }
  if (end_ms) {
    using namespace std::chrono;
    // Floor, not truncation: times before 1970 round down to the earlier second.
    const sys_seconds secs = floor<seconds>(sys_time<milliseconds>(milliseconds(*end_ms)));
    // Splits the time into a calendar day and the seconds since its midnight. 1700000000123 ms
    // floors to 1700000000 s and is sent as "2023-11-14 22:13:20".
    const auto day = floor<days>(secs);
    const year_month_day ymd(day);
    const hh_mm_ss hms(secs - day);
    p.emplace_back("end_date", fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                           static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                           hms.hours().count(), hms.minutes().count(), hms.seconds().count()));
  }
  return p;
}

namespace {

// Shared by both public time-series functions, which differ just in whether an end time can be
// given.
net::Task<std::expected<TimeSeries, TwelvedataError>> time_series_impl(TwelvedataClient client, std::string symbol,
                                                                       Interval interval, std::uint32_t count,
                                                                       bool extended, std::optional<std::int64_t> end) {
  QueryParams params = time_series_params(symbol, interval, count, extended, end);
  auto op = vendor_get<TimeSeries>(std::move(client), "/time_series", std::move(params), 1,
                                   text_decoder<TimeSeries>(read_time_series));
  co_return co_await std::move(op);
}

}  // namespace

net::Task<std::expected<TimeSeries, TwelvedataError>> fetch_time_series(TwelvedataClient client, std::string symbol,
                                                                        Interval interval, std::uint32_t count,
                                                                        bool extended,
                                                                        std::optional<std::int64_t> end_ms) {
  return time_series_impl(std::move(client), std::move(symbol), interval, count, extended, end_ms);
}

net::Task<std::expected<TimeSeries, TwelvedataError>> time_series_request(TwelvedataClient client, std::string symbol,
                                                                          Interval interval, std::uint32_t count,
                                                                          bool extended) {
  return time_series_impl(std::move(client), std::move(symbol), interval, count, extended, std::nullopt);
}

// Checks the fixed layout position by position, so "2024-1-5" fails on its length. "1970-01-02"
// gives 86400000.
std::optional<std::int64_t> parse_bar_datetime(std::string_view text) {
  auto num = [&](std::size_t at, std::size_t len, int& out) {
    if (at + len > text.size()) return false;
    auto r = std::from_chars(text.data() + at, text.data() + at + len, out);
    // from_chars stops at the first non-digit and accepts a minus sign, so the whole field must be
    // consumed and a leading sign is refused. "1x" and "-5" both fail.
    return r.ec == std::errc{} && r.ptr == text.data() + at + len && text[at] != '-' && text[at] != '+';
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // The length test comes first because the separator checks below index the text directly.
  if (text.size() != 10 && text.size() != 19) return std::nullopt;
  if (!num(0, 4, y) || text[4] != '-' || !num(5, 2, mo) || text[7] != '-' || !num(8, 2, d)) return std::nullopt;
  if (text.size() == 19) {
    if (text[10] != ' ' || !num(11, 2, h) || text[13] != ':' || !num(14, 2, mi) || text[16] != ':' || !num(17, 2, s))
      return std::nullopt;
    // A seconds value of 60 is refused as well. With a date alone the three fields stay 0, which
    // means midnight UTC.
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // Catches dates with valid digits but no such day, such as 2024-02-30 or month 13.
  if (!ymd.ok()) return std::nullopt;
  const auto t = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s);
  return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// Keeps the vendor's bar order. The result can be shorter than the input, so positions in the two
// do not correspond.
CandleSeries time_series_to_bars(const TimeSeries& ts) {
  CandleSeries out = market::candle_series_with_capacity(ts.values.size());
  for (const auto& bar : ts.values) {
    // A bar lacking one of its four prices is skipped without a log line, unlike one with an
    // unreadable time.
    if (!bar.open || !bar.high || !bar.low || !bar.close) continue;
    const auto t = parse_bar_datetime(bar.datetime);
    if (!t) {
      // A bar at time 0 would land in 1970 inside an ascending series.
      market_log()->warn("td bar with unreadable datetime {:?} dropped ({})", bar.datetime, ts.meta.symbol);
      continue;
    }
    market::Candle c;
    c.time = *t;
    c.open = static_cast<float>(*bar.open);
    c.high = static_cast<float>(*bar.high);
    c.low = static_cast<float>(*bar.low);
    c.close = static_cast<float>(*bar.close);
    // A missing volume becomes 0 and does not cost the bar.
    c.volume = bar.volume ? static_cast<float>(*bar.volume) : 0.0f;
    market::candle_series_push(out, c);
  }
  return out;
}

// --- history and clean-up ---------------------------------------------------------------

std::optional<Interval> interval_for_timeframe(market::Timeframe tf) {
  using K = market::TimeframeKind;
  // Some timeframes have no interval of their own and get a nearby one: M3 uses 5 minutes, H6 uses
  // 4 hours, H12 uses 8 hours. history_impl returns the bars at that interval without regrouping
  // them.
  const auto n = tf.count;
  switch (tf.kind) {
    case K::S1:
    case K::CustomSeconds:
      return std::nullopt;
    case K::M1:
      return Interval::Min1;
    case K::M3:
    case K::M5:
      return Interval::Min5;
    case K::M15:
      return Interval::Min15;
    case K::M30:
      return Interval::Min30;
    case K::H1:
      return Interval::H1;
    case K::H2:
      return Interval::H2;
    case K::H4:
    case K::H6:
      return Interval::H4;
    case K::H12:
      return Interval::H8;
    case K::D1:
      return Interval::Day1;
    case K::W1:
    case K::W3:
      return Interval::Week1;
    case K::MN1:
      return Interval::Month1;
    case K::CustomMinutes:
      // Rounds up to the next interval: 7 minutes takes 15, 31 takes 45. From 46 on it is one
      // hour, however large the count.
      return n < 2    ? Interval::Min1
             : n < 6  ? Interval::Min5
             : n < 16 ? Interval::Min15
             : n < 31 ? Interval::Min30
             : n < 46 ? Interval::Min45
                      : Interval::H1;
    case K::CustomHours:
      // Three hours takes the 4-hour interval, and five or more take 8 hours, the longest hourly
      // one.
      return n < 2 ? Interval::H1 : n == 2 ? Interval::H2 : n < 5 ? Interval::H4 : Interval::H8;
    case K::CustomDays:
      return Interval::Day1;
    case K::CustomWeeks:
      return Interval::Week1;
    case K::CustomMonths:
      return Interval::Month1;
  }
  return std::nullopt;
}

// Decides which clean-up a history gets. "xau/usd" is a Commodity, another pair such as "EUR/USD"
// is Forex, and a symbol without a slash is Other and is left untouched.
VendorSymbolClass classify_vendor_symbol(std::string_view symbol) {
  static constexpr std::string_view commodities[] = {"XAU", "XAG",  "XPT",   "XPD",    "WTI",    "GAS",
                                                     "ALU", "ZINC", "BRENT", "NATGAS", "COPPER", "NICKEL"};
  const std::string upper = kit::to_upper(symbol);
  const auto slash = upper.find('/');
  if (slash == std::string::npos) return VendorSymbolClass::Other;
  const std::string_view base = std::string_view(upper).substr(0, slash);
  for (auto c : commodities)
    if (base == c) return VendorSymbolClass::Commodity;
  return VendorSymbolClass::Forex;
}

void drop_weekend_bars(CandleSeries& series, VendorSymbolClass cls) {
  if (cls == VendorSymbolClass::Other || series.empty()) return;
  using namespace std::chrono;
  std::vector<std::size_t> keep;
  keep.reserve(series.size());
  for (std::size_t i = 0; i < series.size(); ++i) {
    const auto secs = floor<seconds>(sys_time<milliseconds>(milliseconds(series.time[i])));
    const auto day = floor<days>(secs);
    const auto sod = (secs - day).count();
    const unsigned wd = weekday(day).c_encoding();  // 0 Sunday .. 6 Saturday
    // The gap runs from Friday 21:00 UTC (75600 s) up to Sunday 22:00 UTC (79200 s). A bar at
    // Friday 20:59 or exactly Sunday 22:00 stays.
    const bool weekend = (wd == 5 && sod >= 75600) || wd == 6 || (wd == 0 && sod < 79200);
    if (!weekend) keep.push_back(i);
  }
  // With nothing to drop, the series is left as it is and no copy is made.
  if (keep.size() == series.size()) return;
  CandleSeries out = market::candle_series_with_capacity(keep.size());
  for (auto i : keep) market::candle_series_push(out, market::candle_series_get(series, i));
  series = std::move(out);
}

// Shortens wicks that are long for their surroundings. The limit for each bar comes from the
// median high-low range of its neighbours and from its own body; open and close are never changed.
void clip_outlier_wicks(CandleSeries& series, float k) {
  const std::size_t n = series.size();
  // With 15 bars or fewer nothing is clipped.
  if (n <= 15) return;
  std::vector<float> range(n);
  // The ranges are taken before any clipping, so a shortened bar does not influence the medians of
  // the bars after it.
  for (std::size_t i = 0; i < n; ++i) range[i] = std::fabs(series.high[i] - series.low[i]);
  std::vector<float> window;
  window.reserve(64);
  for (std::size_t i = 0; i < n; ++i) {
    // The window covers up to 32 bars before and 31 after, plus the bar itself, and shrinks at
    // both ends of the series.
    const std::size_t lo = i >= 32 ? i - 32 : 0;
    const std::size_t hi = std::min(i + 32, n);
    window.assign(range.begin() + static_cast<std::ptrdiff_t>(lo), range.begin() + static_cast<std::ptrdiff_t>(hi));
    std::sort(window.begin(), window.end(), [](float a, float b) { return a < b; });
    const float m = window[window.size() / 2];
    // Flat surroundings give a median of 0 and would clip every wick away. The negated test also
    // skips a NaN median.
    if (!(m > 0)) continue;
    const float open = series.open[i], close = series.close[i];
    const float top = std::fmax(open, close);
    const float bottom = std::fmin(open, close);
    const float km = k * m;
    const float alt = 0.25f * m + 2.0f * std::fmax(top - bottom, 0.0f);
    // The smaller limit applies. With m = 1, k = 1.5 and a body of 0.1, km is 1.5 and alt is 0.25
    // + 0.2 = 0.45, so a wick may reach 0.45 beyond the body.
    const float cap = std::isnan(km) ? alt : std::fmin(km, alt);
    if (std::fmax(series.high[i] - top, 0.0f) > cap) series.high[i] = top + cap;
    // The low is moved only if the new value stays above zero; otherwise the original low remains.
    if (std::fmax(bottom - series.low[i], 0.0f) > cap && bottom - cap > 0) series.low[i] = bottom - cap;
  }
}

namespace {

net::Task<std::expected<CandleSeries, std::string>> history_impl(std::optional<std::int64_t> end, std::string symbol,
                                                                 market::Timeframe timeframe, TwelvedataClient client,
                                                                 std::uint64_t limit) {
  const auto interval = interval_for_timeframe(timeframe);
  if (!interval)
    co_return std::unexpected(
        fmt::format("Twelvedata does not support timeframe {} for {}", market::timeframe_label(timeframe), symbol));
  // A limit of 0 still asks for one bar, and large limits are cut to 5000 before the narrowing
  // cast.
  const auto outputsize = static_cast<std::uint32_t>(limit == 0 ? 1 : std::min<std::uint64_t>(limit, 5000));
  // symbol is copied here, not moved, because the classification below still needs it.
  auto op = fetch_time_series(std::move(client), symbol, *interval, outputsize, true, end);
  auto ts = co_await std::move(op);
  if (!ts) co_return std::unexpected(ts.error().to_string());
  CandleSeries series = time_series_to_bars(*ts);
  const auto cls = classify_vendor_symbol(symbol);
  // Weekend bars go first so that their ranges do not enter the medians used for clipping.
  // Commodities get the tighter factor, 1.2 against 1.5.
  drop_weekend_bars(series, cls);
  if (cls != VendorSymbolClass::Other) clip_outlier_wicks(series, cls == VendorSymbolClass::Commodity ? 1.2f : 1.5f);
  co_return series;
}

}  // namespace

net::Task<std::expected<CandleSeries, std::string>> td_history_request(std::optional<std::int64_t> end,
                                                                       std::string symbol, market::Timeframe timeframe,
                                                                       TwelvedataClient client, std::uint64_t limit) {
  return history_impl(end, std::move(symbol), timeframe, std::move(client), limit);
}

// --- market state -----------------------------------------------------------------------

std::expected<MarketState, kit::JsonError> json_decode(std::type_identity<MarketState>, const kit::JsonValue& v,
                                                       kit::JsonSource src) {
  return kit::read_record<MarketState>(v, src);
}

std::expected<std::vector<MarketState>, kit::JsonError> read_market_states(std::string_view body) {
  return kit::read_json_text<std::vector<MarketState>>(body);
}

net::Task<std::expected<std::vector<MarketState>, TwelvedataError>> fetch_market_state(TwelvedataClient client) {
  return vendor_get<std::vector<MarketState>>(std::move(client), "/market_state", {}, 1,
                                              text_decoder<std::vector<MarketState>>(read_market_states));
}

// "01:30:15" gives 5415. Missing pieces count 0 from the right, so "05:30" is five and a half
// hours, 19800. A sign covers its own piece alone: "-1:30" is -3600 + 1800 = -1800.
std::int64_t parse_hms_seconds(std::string_view text) {
  auto read_piece = [](std::string_view piece) -> std::uint64_t {
    bool neg = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
      neg = piece.front() == '-';
      piece.remove_prefix(1);
    }
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return 0;
    std::uint64_t u = 0;
    auto r = std::from_chars(piece.data(), piece.data() + piece.size(), u);
    // A negative piece may reach one further than a positive one, matching the int64 range. The
    // sign is then applied by unsigned wrap-around, which the final cast turns back into a
    // negative number.
    if (r.ec != std::errc{} || u > (neg ? 9223372036854775808ull : 9223372036854775807ull)) return 0;
    return neg ? 0 - u : u;
  };
  std::uint64_t pieces[3] = {0, 0, 0};
  std::optional<std::string_view> rest = text;
  for (int i = 0; i < 3 && rest; ++i) {
    std::string_view piece = *rest;
    rest.reset();
    // Only the first two pieces are split at a colon. In "1:2:3:4" the third piece is "3:4", which
    // is not all digits and counts 0, giving 3720.
    if (i < 2) {
      if (const auto colon = piece.find(':'); colon != std::string_view::npos) {
        rest = piece.substr(colon + 1);
        piece = piece.substr(0, colon);
      }
    }
    pieces[i] = read_piece(piece);
  }
  // Unsigned arithmetic: absurd inputs wrap instead of overflowing.
  return static_cast<std::int64_t>(pieces[0] * 3600u + pieces[1] * 60u + pieces[2]);
}

}  // namespace korvane::twelvedata
