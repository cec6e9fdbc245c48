/*
 * Splits a range of candles into sessions and builds, for each, a map from price row to the period
 * letters and volume that fell there. Session bounds come from one of three routes: epoch-aligned
 * custom lengths, a fixed UTC offset, or a time zone's wall clock. Each pass of the main loop
 * finds the bounds from the first unused candle, takes the candles before the end, fixes the row
 * height, fills the rows, then has finish_session derive the summary figures from the finished
 * rows. Settings are first turned into limited working values, so the later arithmetic needs no
 * checks of its own for zero periods. Label and preset helpers for the settings stand beside this.
 */
#include "korvane-core/chart_types/tpo.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/zone_time.h"

namespace korvane::chart_types {

namespace {

// Lower limit of the row height. It also replaces a zero, negative or NaN height, since prices are
// divided by the height to get row indexes.
constexpr float kMinRow = 1.1920929e-7f;
constexpr std::int64_t kDayMs = 86400000;
constexpr std::int64_t kWeekMs = 604800000;
// Four days, from 1970-01-01 to Monday 1970-01-05. Subtracting it before flooring to a week and
// adding it back makes weeks begin on Monday.
constexpr std::int64_t kMondayShiftMs = 345600000;  // the epoch was a Thursday
// Letters are indexes 0 to 61, and later periods share the last one. With 15-minute periods that
// happens from 915 minutes after the session start.
constexpr std::uint16_t kLastLetter = 61;

// Rounds toward negative infinity, where C++ division truncates toward zero. For a = -1 and b =
// 86400000 the quotient is 0 with a remainder, so it becomes -1: the instant before the epoch
// belongs to the previous day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The system zone, looked up once; nullptr when no tz database answers.
const date::time_zone* system_zone() {
  // The result is kept for the life of the process, including nullptr after a failure, so a later
  // change of the system zone is not picked up. Catching here lets the caller fall back to a plain
  // offset.
  static const date::time_zone* zone = []() -> const date::time_zone* {
    try {
      return date::current_zone();
    } catch (...) {
      return nullptr;
    }
  }();
  return zone;
}

// Fallback without a tz database: the offset the C library reports right now.
std::int64_t current_local_offset_ms() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&now, &tm)) return 0;
  return static_cast<std::int64_t>(tm.tm_gmtoff) * 1000;
}

// Half-open span in UTC milliseconds: a candle stamped exactly at end belongs to the next session.
struct Bounds {
  std::int64_t start;
  std::int64_t end;
};

// Shifts to local time, floors to the day or Monday week, and shifts back. With o = 3600000
// (UTC+1) and t = 84600000 (23:30 UTC), u is 88200000, which floors to 86400000, so the session
// starts at 82800000, 23:00 UTC.
Bounds fixed_offset_bounds(std::int64_t t, std::int64_t o, TpoAlignment alignment) {
  const std::int64_t u = t + o;
  if (alignment == TpoAlignment::Weekly) {
    const std::int64_t start = floor_div(u - kMondayShiftMs, kWeekMs) * kWeekMs - o + kMondayShiftMs;
    return {start, start + kWeekMs};
  }
  const std::int64_t start = floor_div(u, kDayMs) * kDayMs - o;
  return {start, start + kDayMs};
}

// UTC instant of a local wall-clock time: the earlier one in a repeated hour, the end of the
// gap when the time is skipped.
std::int64_t local_to_utc_ms(const date::time_zone* zone, std::int64_t local_ms) {
  return kit::zone_local_to_utc_ms(zone, local_ms);
}

// Start and end are converted to UTC separately, so a day containing a clock change comes out
// shorter or longer than 24 hours.
Bounds zone_bounds(std::int64_t t, const date::time_zone* zone, TpoAlignment alignment) {
  const std::int64_t u = kit::zone_local_ms(zone, t);
  std::int64_t local_start;
  std::int64_t local_end;
  if (alignment == TpoAlignment::Weekly) {
    local_start = floor_div(u - kMondayShiftMs, kWeekMs) * kWeekMs + kMondayShiftMs;
    local_end = local_start + kWeekMs;
  } else {
    local_start = floor_div(u, kDayMs) * kDayMs;
    local_end = local_start + kDayMs;
  }
  Bounds b{local_to_utc_ms(zone, local_start), local_to_utc_ms(zone, local_end)};
  // Keeps start <= t < end around clock changes. If the closing midnight is a repeated wall time,
  // the earlier instant is used, and a t from the second pass of that hour can lie beyond it.
  if (b.start > t) b.start = t;
  if (b.end <= t) b.end = t + 1;
  return b;
}

struct Params {
  std::int64_t period_ms;
  std::int64_t session_ms;
  std::int64_t ib_periods;
  float va;
  std::uint32_t min_tail;
  float row_divisor;
};

Params effective(const TpoSettings& s) {
  Params p;
  // A setting of 0 becomes one minute, because both lengths are used as divisors.
  p.period_ms = static_cast<std::int64_t>(std::max<std::uint32_t>(s.period_minutes, 1)) * 60000;
  p.session_ms = static_cast<std::int64_t>(std::max<std::uint32_t>(s.custom_session_minutes, 1)) * 60000;
  p.ib_periods = std::max<std::uint32_t>(s.ib_periods, 1);
  p.va = std::clamp(s.va_pct, 0.1f, 0.95f);
  // std::clamp passes NaN through, as its comparisons are all false, so NaN needs this separate
  // step.
  if (std::isnan(s.va_pct)) p.va = 0.1f;
  p.min_tail = std::max<std::uint32_t>(s.min_tail_length, 1);
  p.row_divisor = static_cast<float>(s.row_count >= 11 ? s.row_count : 10);
  return p;
}

// Keeps the letters of a row distinct, so their count is the number of different periods that
// touched the price. Candles in time order repeat the latest letter, which the first test catches
// without a search.
void add_letter(TpoRow& row, std::uint16_t letter) {
  if (!row.letters.empty()) {
    if (row.letters.back() == letter) return;
    if (std::find(row.letters.begin(), row.letters.end() - 1, letter) != row.letters.end() - 1) return;
  }
  row.letters.push_back(letter);
}

// Needs the session's rows, high, low, bounds and row height already filled in. Index order stands
// for price order here: keys[0] is taken as the lowest row. Prices without a row are absent, so
// neighbouring indexes may have a price gap between them.
void finish_session(TpoSession& s, const Params& p, float ib_high, float ib_low) {
  const float rh = s.row_height;
  std::vector<std::int64_t> keys;
  std::vector<std::uint32_t> counts;
  keys.reserve(s.rows.size());
  counts.reserve(s.rows.size());
  for (const auto& [k, row] : s.rows) {
    keys.push_back(k);
    counts.push_back(static_cast<std::uint32_t>(row.letters.size()));
  }
  const std::size_t n = keys.size();
  auto price = [rh](std::int64_t k) { return static_cast<float>(k) * rh; };

  if (n > 0) {
    // Point of control: most letters; ties go to the row nearest mid-range, then the lower row.
    const float mid = (s.low + s.high) / 2.0f;
    std::size_t best = 0;
    float best_dist = std::fabs(price(keys[0]) - mid);
    for (std::size_t i = 1; i < n; ++i) {
      const float dist = std::fabs(price(keys[i]) - mid);
      if (counts[i] > counts[best] || (counts[i] == counts[best] && dist < best_dist)) {
        best = i;
        best_dist = dist;
      }
    }
    s.poc = price(keys[best]);

    // Value area by letter counts, growing by up to two rows per step toward the larger side.
    std::uint64_t total = 0;
    for (std::uint32_t c : counts) total += c;
    // For counts 1, 2, 3, 2, 1 and a share of 0.7 the target is ceil(6.3) = 7. Starting at 3 in
    // the middle, both sides offer 3, the tie goes up and gives 6, then one row below gives 8. The
    // area spans indexes 1 to 4.
    const std::uint32_t target = kit::saturating_cast<std::uint32_t>(std::ceil(static_cast<float>(total) * p.va));
    std::size_t lo = best;
    std::size_t hi = best;
    std::uint64_t acc = counts[best];
    auto count_at = [&](std::size_t i) -> std::uint64_t { return i < n ? counts[i] : 0; };
    while (acc < target) {
      const bool above = hi + 1 < n;
      // Both ends are reached, so nothing is left to add. Otherwise each pass adds at least one
      // row, which ends the loop.
      if (lo == 0 && !above) break;
      const std::uint64_t up = count_at(hi + 1) + count_at(hi + 2);
      const std::uint64_t down = lo > 0 ? counts[lo - 1] + (lo >= 2 ? counts[lo - 2] : 0) : 0;
      if ((lo > 0 && down > up) || !above) {
        for (int step = 0; step < 2 && lo > 0; ++step) {
          --lo;
          acc += counts[lo];
          if (acc >= target) break;
        }
      } else {
        for (int step = 0; step < 2 && hi + 1 < n; ++step) {
          ++hi;
          acc += counts[hi];
          if (acc >= target) break;
        }
      }
    }
    s.val = price(keys[lo]);
    s.vah = price(keys[hi]);

    for (std::size_t i = 0; i < n; ++i)
      if (counts[i] == 1) s.single_prints.push_back(price(keys[i]));

    std::size_t top = 0;
    while (top < n && counts[n - 1 - top] == 1) ++top;
    if (top > 0) {
      s.top_tail.rows = static_cast<std::uint32_t>(top);
      s.top_tail.high = price(keys[n - 1]);
      s.top_tail.low = price(keys[n - top]);
    }
    std::size_t bottom = 0;
    while (bottom < n && counts[bottom] == 1) ++bottom;
    if (bottom > 0) {
      s.bottom_tail.rows = static_cast<std::uint32_t>(bottom);
      s.bottom_tail.low = price(keys[0]);
      s.bottom_tail.high = price(keys[bottom - 1]);
    }
    // The tail's rows and prices are filled in even when it is too short; only this flag applies
    // the minimum length. If every row has a single letter, both tails cover the whole profile.
    s.top_tail.present = s.top_tail.rows >= p.min_tail;
    s.bottom_tail.present = s.bottom_tail.rows >= p.min_tail;
  }

  const std::int64_t periods = (s.end_ms - s.start_ms) / p.period_ms + 1;
  // Derived from the session bounds, not from the candles seen, and capped at the 62 distinct
  // letters.
  s.period_count = static_cast<std::uint32_t>(std::clamp<std::int64_t>(periods, 0, 62));
  // The initial balance stays infinite when no candle fell in its periods, for instance when the
  // data starts mid-session. The session range then stands in, while the day type below still uses
  // the raw values and ends as Unknown.
  s.ib_high = std::isfinite(ib_high) ? ib_high : s.high;
  s.ib_low = std::isfinite(ib_low) ? ib_low : s.low;

  constexpr float eps = 1.1920929e-7f;
  const float range = std::max(s.high - s.low, 0.0f);
  const float w = std::max(ib_high - ib_low, 0.0f);
  if (!(range > 0.0f) || w == 0.0f || w == std::numeric_limits<float>::infinity()) {
    s.day_type = TpoDayType::Unknown;
    return;
  }
  // With an initial balance of 100 to 110, a session of 100 to 130 extends one way at ratio 3 and
  // is Trend; 100 to 116 gives 1.6, NormalVariation; 95 to 115 extends both ways, Neutral.
  const bool up = s.high > ib_high + eps;
  const bool down = s.low < ib_low - eps;
  const float r = range / w;
  if (up != down && r >= 2.0f)
    s.day_type = TpoDayType::Trend;
  else if (up != down && r >= 1.5f)
    s.day_type = TpoDayType::NormalVariation;
  else if (up && down)
    s.day_type = TpoDayType::Neutral;
  else
    s.day_type = TpoDayType::Normal;
}

}  // namespace

std::string_view tpo_day_type_label(TpoDayType t) {
  switch (t) {
    case TpoDayType::Normal:
      return "Normal";
    case TpoDayType::NormalVariation:
      return "Normal Variation";
    case TpoDayType::Trend:
      return "Trend";
    case TpoDayType::DoubleDistribution:
      return "Double Distribution";
    case TpoDayType::Neutral:
      return "Neutral";
    default:
      return "Unknown";
  }
}

std::vector<TpoSession> build_tpo_profile(const market::CandleSeries& series, std::uint64_t from, std::uint64_t to,
                                          const TpoSettings& settings) {
  return build_tpo_profile(series, from, to, settings, system_zone());
}

// Candles from up to but not including to are used, with to cut to the series size; an empty range
// gives no sessions. Times must be ascending, since a session ends at the first candle at or past
// its end.
std::vector<TpoSession> build_tpo_profile(const market::CandleSeries& series, std::uint64_t from, std::uint64_t to,
                                          const TpoSettings& settings, const date::time_zone* local_zone) {
  std::vector<TpoSession> out;
  const std::uint64_t end_idx = std::min<std::uint64_t>(to, series.size());
  if (from >= end_idx) return out;
  const Params p = effective(settings);
  const float inf = std::numeric_limits<float>::infinity();

  std::int64_t fixed_offset = 0;
  bool use_zone = false;
  // Custom sessions ignore the time zone and are counted from the UTC epoch: 360 minutes gives
  // starts at 00:00, 06:00, 12:00 and 18:00 UTC.
  if (settings.alignment != TpoAlignment::CustomMinutes) {
    switch (settings.timezone.kind) {
      case TpoTimezone::Kind::Utc:
        break;
      case TpoTimezone::Kind::FixedOffsetMinutes:
        fixed_offset = static_cast<std::int64_t>(settings.timezone.minutes) * 60000;
        break;
      case TpoTimezone::Kind::Local:
        if (local_zone)
          use_zone = true;
        else
          fixed_offset = current_local_offset_ms();
        break;
    }
  }

  std::uint64_t i = from;
  while (i < end_idx) {
    const std::int64_t t0 = series.time[i];
    Bounds b;
    if (settings.alignment == TpoAlignment::CustomMinutes) {
      const std::int64_t start = floor_div(t0, p.session_ms) * p.session_ms;
      b = {start, start + p.session_ms};
    } else if (use_zone) {
      b = zone_bounds(t0, local_zone, settings.alignment);
    } else {
      b = fixed_offset_bounds(t0, fixed_offset, settings.alignment);
    }
    // Starting past i gives every session at least one candle and keeps the outer loop moving.
    // Spans without candles produce no session.
    std::uint64_t j = i + 1;
    while (j < end_idx && series.time[j] < b.end) ++j;

    TpoSession s;
    s.start_ms = b.start;
    s.end_ms = b.end;
    s.first_index = i;
    s.end_index = j;
    float high = -inf;
    float low = inf;
    for (std::uint64_t k = i; k < j; ++k) {
      if (series.high[k] > high) high = series.high[k];
      if (series.low[k] < low) low = series.low[k];
    }
    s.high = high;
    s.low = low;
    float rh = settings.fixed_ticks ? settings.tick_size : std::max(high - low, kMinRow) / p.row_divisor;
    // Written as a negation so that NaN is caught too. A flat session also ends here, its
    // automatic height being below the minimum.
    if (!(rh >= kMinRow)) rh = kMinRow;
    s.row_height = rh;

    float ib_high = -inf;
    float ib_low = inf;
    for (std::uint64_t k = i; k < j; ++k) {
      const std::int64_t since = std::max<std::int64_t>(series.time[k] - b.start, 0);
      const auto letter = static_cast<std::uint16_t>(std::min<std::int64_t>(since / p.period_ms, kLastLetter));
      // Prices round to the nearest row. With height 0.5, a bar from 100.2 to 101.3 covers rows
      // 200 to 203, and each gets a quarter of its volume.
      const float lo_f = std::round(series.low[k] / rh);
      const float hi_f = std::round(series.high[k] / rh);
      // A bar with an infinite high or low would span endless rows; it keeps only its volume.
      if (!std::isinf(lo_f) && !std::isinf(hi_f)) {
        const auto lo = kit::saturating_cast<std::int64_t>(lo_f);
        const auto hi = std::max(kit::saturating_cast<std::int64_t>(hi_f), lo);
        const float share = series.volume[k] / std::max(static_cast<float>(hi - lo) + 1.0f, 1.0f);
        for (std::int64_t r = lo;; ++r) {
          TpoRow& row = s.rows[r];
          add_letter(row, letter);
          row.volume += share;
          // Testing before the increment avoids overflow when hi is the largest 64-bit value. It
          // relies on hi >= lo, ensured above.
          if (r == hi) break;
        }
      }
      if (letter < p.ib_periods) {
        ib_high = std::max(ib_high, series.high[k]);
        ib_low = std::min(ib_low, series.low[k]);
      }
      s.volume += series.volume[k];
    }
    finish_session(s, p, ib_high, ib_low);
    out.push_back(std::move(s));
    i = j;
  }
  return out;
}

std::string tpo_timezone_label(TpoTimezone tz) {
  switch (tz.kind) {
    case TpoTimezone::Kind::Utc:
      return "UTC";
    case TpoTimezone::Kind::Local:
      return "Local (system)";
    case TpoTimezone::Kind::FixedOffsetMinutes:
      break;
  }
  // Widened to 64 bits so that negating the smallest 32-bit value cannot overflow. The sign is
  // printed apart from the magnitude: -90 gives "UTC-01:30".
  const std::int64_t m = tz.minutes;
  const std::int64_t a = m < 0 ? -m : m;
  return fmt::format("UTC{}{:02}:{:02}", m >= 0 ? "+" : "-", a / 60, a % 60);
}

// Compares only the fields a preset defines, so other changes, such as colours, do not break the
// match. Widths match within 0.005, and a preset number above 3 is treated as 0.
bool tpo_settings_match_preset(std::uint8_t preset, const TpoSettings& s) {
  auto near = [](float a, float b) { return std::fabs(a - b) < 0.005f; };
  struct Preset {
    TpoAlignment alignment;
    std::uint32_t period, ib, rows;
    float profile_width, volume_width;
  };
  static constexpr Preset kPresets[] = {
      {TpoAlignment::Daily, 30, 2, 60, 0.7f, 0.35f},
      {TpoAlignment::Daily, 15, 2, 80, 0.7f, 0.35f},
      {TpoAlignment::CustomMinutes, 5, 6, 120, 0.7f, 0.35f},
      {TpoAlignment::Daily, 30, 2, 60, 0.45f, 0.55f},
  };
  const std::uint8_t idx = preset <= 3 ? preset : 0;
  const Preset& p = kPresets[idx];
  bool ok = s.alignment == p.alignment && s.period_minutes == p.period && s.ib_periods == p.ib &&
            s.row_count == p.rows && near(s.profile_width, p.profile_width) && near(s.volume_width, p.volume_width);
  // The session length matters only to this preset, the one with custom alignment.
  if (idx == 2) ok = ok && s.custom_session_minutes == 360;
  if (idx == 3) ok = ok && s.show_volume_profile;
  return ok;
}

}  // namespace korvane::chart_types
