/*
 * Turns a chart's source series into the one it draws, by copying it, dropping bars outside the
 * trading session, and then applying Heikin-Ashi or Renko. The result is kept in the chart's
 * SnapshotCache together with the inputs it was made from. Each call first reads just the source's
 * length and newest bar, and copies the whole series only when these or the settings call for it.
 * The cache lock is held for the check and for storing the result, but not while the source is
 * read or transformed. Session times are judged in New York time for stocks and indices and in UTC
 * for forex and commodities.
 */
#include "korvane-app/chart/display_series.h"

#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/heikin_ashi.h"
#include "korvane-core/kit/zone_time.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 86'400'000;

// Compares bits, not values: a NaN equals itself here, where == would report a change on each
// call.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_bar(const market::Candle& a, const market::Candle& b) {
  return a.time == b.time && same_bits(a.open, b.open) && same_bits(a.high, b.high) && same_bits(a.low, b.low) &&
         same_bits(a.close, b.close) && same_bits(a.volume, b.volume);
}

const date::time_zone* new_york() {
  // Looked up once and kept for the life of the process, a failure included. Without the zone
  // new_york_local_ms has no result, stock_extended answers false and stock bars are all kept.
  static const date::time_zone* tz = []() -> const date::time_zone* {
    try {
      return date::locate_zone("America/New_York");
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  return tz;
}

// Local New York milliseconds since the epoch of the local calendar.
std::optional<std::int64_t> new_york_local_ms(std::int64_t ms) {
  const date::time_zone* tz = new_york();
  if (tz == nullptr) return std::nullopt;
  return kit::zone_local_ms(tz, ms);
}

// Rounds down where plain division rounds toward zero, so a time before 1970 falls in the right
// day: floor_div(-1, kDay) is 0 - 1 = -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// 1970-01-01 was a Thursday: Monday-first weekday of a day number.
int weekday_of_day(std::int64_t day) { return static_cast<int>(((day % 7) + 7 + 3) % 7); }

// Only bars opened on a weekday in the early or late session can be outside; those opened at night
// or on a weekend return false and are kept. Minutes are counted from local midnight: 240 is
// 04:00, 570 is 09:30, 960 is 16:00 and 1200 is 20:00.
bool stock_extended(std::int64_t time_ms, std::int64_t bar_ms) {
  auto local = new_york_local_ms(time_ms);
  if (!local) return false;
  std::int64_t day = floor_div(*local, kDay);
  std::int64_t minute = (*local - day * kDay) / kMinute;
  if (weekday_of_day(day) >= 5) return false;
  bool extended_open = minute >= 240 && minute < 1200 && !(minute >= 570 && minute < 960);
  if (!extended_open) return false;
  // Kept when any part of the bar meets a regular session (the 09:00 bar of an hourly chart).
  std::int64_t end = *local + bar_ms;
  // A bar can run past midnight, so each day it touches is checked. Touching a session's edge is
  // not meeting it: a 30-minute bar opened at 09:00 ends at minute 570, which is not after the
  // open, so it counts as outside.
  for (std::int64_t d = day; d * kDay < end; ++d) {
    if (weekday_of_day(d) >= 5) continue;
    std::int64_t open = d * kDay + 570 * kMinute, close = d * kDay + 960 * kMinute;
    if (*local < close && end > open) return false;
  }
  return true;
}

// The bar must fit wholly into 22:00 to 23:00: an hourly bar opened at 22:00 is dropped, while a
// 4-hour bar opened then ends at 02:00 and is kept.
bool settlement_hour(std::int64_t time_ms, std::int64_t bar_ms) {
  std::int64_t day = floor_div(time_ms, kDay);
  if (weekday_of_day(day) >= 5) return false;
  std::int64_t start = day * kDay + 22 * 60 * kMinute;
  return time_ms >= start && time_ms + bar_ms <= start + 60 * kMinute;
}

}  // namespace

bool is_extended_session_bar(std::string_view symbol, std::int64_t time_ms, std::int64_t bar_ms) {
  if (bar_ms >= kDay) return false;
  // A zero or negative length becomes one millisecond, so the overlap tests have a real interval
  // to work on.
  if (bar_ms < 1) bar_ms = 1;
  std::string_view cls = market::asset_class_of_symbol(symbol);
  if (cls == "Index" || cls == "Stock/ETF") return stock_extended(time_ms, bar_ms);
  if (cls == "Forex" || cls == "Commodity") return settlement_hour(time_ms, bar_ms);
  return false;
}

float fitted_renko_brick(const market::CandleSeries& s, float brick_size) {
  // With no finite close, hi - lo stays minus infinity, the span test below fails and the brick is
  // returned as it came.
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (float c : s.close)
    if (std::isfinite(c)) lo = std::min(lo, c), hi = std::max(hi, c);
  const float span = hi - lo;
  const float b = std::fabs(std::isfinite(brick_size) ? brick_size : chart_types::RenkoParams{}.brick_size);
  if (!(span > 0.0f) || !std::isfinite(span) || span >= 2.0f * b) return brick_size;
  // Aims at about twenty bricks over the span. For a span of 1.5 and a brick of 10 the target is
  // 0.075 and the decade 0.01; 0.02 and 0.05 both fit under the target, so the step ends at 0.05,
  // which makes 30 bricks.
  const double target = span / 20.0;
  const double decade = std::pow(10.0, std::floor(std::log10(target)));
  double step = decade;
  for (double m : {2.0, 5.0})
    if (decade * m <= target) step = decade * m;
  return static_cast<float>(step);
}

std::shared_ptr<const market::CandleSeries> display_series_snapshot(SnapshotCache& cache, const void* source,
                                                                    const SeriesReader& read, const SnapshotInputs& in,
                                                                    std::int64_t now_mono_ms) {
  const bool not_crypto = market::asset_class_of_symbol(in.symbol) != "Crypto";
  std::uint64_t len = 0;
  market::Candle last;
  if (read) {
    // Takes only what the cache check needs, so an unchanged chart pays for one bar and not for a
    // full copy.
    read([&](const market::CandleSeries& s) {
      len = s.size();
      if (len > 0) last = market::candle_series_get(s, len - 1);
    });
  }
  const std::uint32_t atr = static_cast<std::uint32_t>(in.renko.atr_period.value_or(0));
  {
    std::lock_guard lock(cache.mu);
    // A change in any of these rebuilds at once; only a difference in the newest bar can be held
    // back.
    bool same_settings = cache.valid && cache.source == source && cache.source_len == len &&
                         same_bits(cache.renko_brick_size, in.renko.brick_size) && cache.renko_atr_period == atr &&
                         cache.chart_type == in.chart_type && cache.prepost == in.prepost_market &&
                         cache.not_crypto == not_crypto && cache.timeframe == in.timeframe;
    // A ticking newest bar waits for its symbol's next release; a change that no release carries
    // (another writer of the source) shows within a second all the same.
    const std::int64_t age = now_mono_ms - cache.built_at_ms;
    // With a release count the old snapshot holds until the count moves or it is 1000 ms old,
    // without one until it is 250 ms old.
    const bool held = in.release ? cache.release == in.release && age <= 999 : age <= 249;
    if (same_settings && (same_bar(cache.last_bar, last) || held)) return cache.snapshot;
  }
  std::shared_ptr<market::CandleSeries> out;
  {
    std::lock_guard lock(cache.mu);
    // Marked invalid before the lock is let go, so a concurrent call can't return the snapshot
    // that is being taken away here.
    cache.valid = false;
    // A use count of 1 means that only the cache holds the snapshot, so its columns can be
    // refilled. If a caller still has it, that caller keeps it unchanged and a new one is made.
    if (cache.snapshot && cache.snapshot.use_count() == 1) out = std::move(cache.snapshot);
    cache.snapshot.reset();
  }
  if (!out) out = std::make_shared<market::CandleSeries>();
  if (read) {
    read([&](const market::CandleSeries& s) {
      // Copy-assignment keeps the capacity of the reused columns.
      out->time.assign(s.time.begin(), s.time.end());
      out->open.assign(s.open.begin(), s.open.end());
      out->high.assign(s.high.begin(), s.high.end());
      out->low.assign(s.low.begin(), s.low.end());
      out->close.assign(s.close.begin(), s.close.end());
      out->volume.assign(s.volume.begin(), s.volume.end());
      out->revision = s.revision;
      out->change_count = s.change_count;
    });
  } else {
    *out = market::CandleSeries{};
  }
  if (!in.prepost_market && not_crypto) {
    const std::int64_t bar_ms = market::timeframe_duration_ms(in.timeframe);
    market::CandleSeries kept = market::candle_series_with_capacity(out->size());
    for (std::size_t i = 0; i < out->size(); ++i)
      if (!is_extended_session_bar(in.symbol, out->time[i], bar_ms))
        market::candle_series_push(kept, market::candle_series_get(*out, i));
    // The filtered copy carries the source's stamps, as the unfiltered one does; the drawing layer
    // passes change_count to its paint cache.
    kept.revision = out->revision;
    kept.change_count = out->change_count;
    *out = std::move(kept);
  }
  // Runs after the session filter, because each Heikin-Ashi open builds on the bar before and
  // dropped bars must not feed into it. The same order gives Renko just the closes that remain.
  if (is_chart_type(in.chart_type, chart_types::ChartType::HeikinAshi)) {
    *out = chart_types::heikin_ashi(*out);
  } else if (is_chart_type(in.chart_type, chart_types::ChartType::Renko)) {
    chart_types::RenkoParams params = in.renko;
    params.brick_size = fitted_renko_brick(*out, params.brick_size);
    *out = chart_types::renko(*out, params);
  }
  std::lock_guard lock(cache.mu);
  cache.valid = true;
  cache.snapshot = out;
  cache.source = source;
  // The source's length, not that of out, which the filter and Renko can change; the next call
  // compares it with the source again.
  cache.source_len = len;
  cache.last_bar = last;
  cache.built_at_ms = now_mono_ms;
  cache.release = in.release;
  // The brick as asked for, not the fitted one: the check compares it with the caller's setting,
  // and a fitted value would force a rebuild on each call.
  cache.renko_brick_size = in.renko.brick_size;
  cache.renko_atr_period = atr;
  cache.chart_type = in.chart_type;
  cache.timeframe = in.timeframe;
  cache.prepost = in.prepost_market;
  cache.not_crypto = not_crypto;
  return out;
}

}  // namespace korvane::chart
