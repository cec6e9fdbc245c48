/*
 * Checks how build_tpo_profile turns a range of candles into sessions of price rows, where a row
 * lists the letters of the periods that touched it, and how the label and preset helpers answer
 * for given settings. Profile tests feed a few hand-made bars and compare letters, value area,
 * tails and day type with exact figures; boundary tests feed uniform hourly bars and look at
 * session times. The worked_day bars are shared by several tests, so changing one bar there shifts
 * the expected numbers in each of them.
 */
#include <date/tz.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/tpo.h"
#include "series_fixture.h"

namespace korvane::chart_types {
namespace {

using testing_support::series_of;

constexpr std::int64_t kMin = 60000;
constexpr std::int64_t kHour = 60 * kMin;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kD0 = 19723 * kDay;  // 2024-01-01 00:00 UTC, a Monday

// With a tick of 1 a row key equals its whole price, which lets tests write rows.at(104) for price
// 104. UTC keeps the sessions independent of the machine's zone.
TpoSettings utc_ticks(float tick = 1.0f) {
  TpoSettings s;
  s.timezone = TpoTimezone::utc();
  s.fixed_ticks = true;
  s.tick_size = tick;
  return s;
}

// Rows are walked in ascending key order, so the first count belongs to the lowest price.
std::vector<std::uint32_t> counts(const TpoSession& s) {
  std::vector<std::uint32_t> out;
  for (const auto& [k, row] : s.rows) out.push_back(static_cast<std::uint32_t>(row.letters.size()));
  return out;
}

// Four 30-minute periods; rows 100..110 with counts 1 1 2 2 4 3 2 1 1 1 1 (19 letters).
market::CandleSeries worked_day() {
  // Fields are time, open, high, low, close, volume. The ranges are 100..104, 102..106, 104..110
  // and 104..105, so 104 is the one row that all four bars touch.
  return series_of({{kD0, 100, 104, 100, 104, 10},
                    {kD0 + 30 * kMin, 104, 106, 102, 105, 10},
                    {kD0 + 60 * kMin, 105, 110, 104, 109, 10},
                    {kD0 + 90 * kMin, 105, 105, 104, 104, 10}});
}

TEST(Tpo, WorkedSession) {
  // An end of 100 is past the four bars and is cut to the series size, as end_index shows.
  auto out = build_tpo_profile(worked_day(), 0, 100, utc_ticks());
  ASSERT_EQ(out.size(), 1u);
  const TpoSession& s = out[0];
  EXPECT_EQ(s.start_ms, kD0);
  EXPECT_EQ(s.end_ms, kD0 + kDay);
  EXPECT_EQ(s.first_index, 0u);
  EXPECT_EQ(s.end_index, 4u);
  EXPECT_EQ(counts(s), (std::vector<std::uint32_t>{1, 1, 2, 2, 4, 3, 2, 1, 1, 1, 1}));
  EXPECT_EQ(s.rows.begin()->first, 100);
  EXPECT_EQ(s.rows.at(104).letters, (std::vector<std::uint16_t>{0, 1, 2, 3}));
  // A bar's volume is split evenly over the rows it spans: the first bar puts 10 / 5 = 2 in each.
  EXPECT_FLOAT_EQ(s.rows.at(100).volume, 2.0f);
  // One share per bar: 10/5, 10/5, 10/7 and 10/2.
  EXPECT_FLOAT_EQ(s.rows.at(104).volume, 2.0f + 2.0f + 10.0f / 7.0f + 5.0f);
  EXPECT_EQ(s.poc, 104.0f);
  // Target ceil(19 * 0.7) = 14: up 105,106; down 103,102; tie of 2 and 2 goes up, and the
  // step stops at 107 once 14 is reached.
  EXPECT_EQ(s.val, 102.0f);
  // The letter total runs 4 at the POC, 9 after 105 and 106, 13 after 103 and 102, then 14 at 107.
  EXPECT_EQ(s.vah, 107.0f);
  EXPECT_EQ(s.single_prints, (std::vector<float>{100, 101, 107, 108, 109, 110}));
  EXPECT_TRUE(s.top_tail.present);
  EXPECT_EQ(s.top_tail.rows, 4u);
  EXPECT_EQ(s.top_tail.high, 110.0f);
  EXPECT_EQ(s.top_tail.low, 107.0f);
  // A tail's rows and edges are filled in even when it is not present: two single rows at the
  // bottom are too few for the flag, four at the top are enough.
  EXPECT_FALSE(s.bottom_tail.present);
  EXPECT_EQ(s.bottom_tail.rows, 2u);
  EXPECT_EQ(s.bottom_tail.low, 100.0f);
  EXPECT_EQ(s.bottom_tail.high, 101.0f);
  // The initial balance spans the first two 30-minute bars, 100..104 and 102..106; the third bar's
  // 110 stays out.
  EXPECT_EQ(s.ib_high, 106.0f);
  EXPECT_EQ(s.ib_low, 100.0f);
  // One more than the 48 half hours in a day.
  EXPECT_EQ(s.period_count, 49u);
  EXPECT_EQ(s.volume, 40.0f);
  EXPECT_EQ(s.day_type, TpoDayType::NormalVariation);  // up only, range 10 / IB 6
  EXPECT_EQ(tpo_day_type_label(s.day_type), "Normal Variation");
}

TEST(Tpo, RangeAndSingleBar) {
  // A start equal to the size, or equal to the end, gives no sessions.
  EXPECT_TRUE(build_tpo_profile(worked_day(), 4, 10, utc_ticks()).empty());
  EXPECT_TRUE(build_tpo_profile(worked_day(), 2, 2, utc_ticks()).empty());
  // Starting inside a session builds it from the visible part.
  auto part = build_tpo_profile(worked_day(), 2, 10, utc_ticks());
  ASSERT_EQ(part.size(), 1u);
  // The index still refers to the whole series, and start_ms stays at the session boundary rather
  // than at the first visible bar.
  EXPECT_EQ(part[0].first_index, 2u);
  EXPECT_EQ(part[0].start_ms, kD0);

  // A flat bar makes one row that counts as both top and bottom tail and takes the whole volume.
  // Its initial balance has zero height, and the day type is Unknown.
  auto one = build_tpo_profile(series_of({{kD0, 5, 5, 5, 5, 1}}), 0, 1, utc_ticks());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].top_tail.rows, 1u);
  EXPECT_EQ(one[0].bottom_tail.rows, 1u);
  EXPECT_EQ(one[0].day_type, TpoDayType::Unknown);
  EXPECT_EQ(one[0].rows.at(5).volume, 1.0f);
}

TEST(Tpo, PocTieGoesToLowerRowNearestMid) {
  // Rows 10 and 12 hold two letters each, equally far from the mid-range 11.
  auto s =
      series_of({{kD0, 10, 10, 10, 10, 1}, {kD0 + 30 * kMin, 12, 12, 12, 12, 1}, {kD0 + 60 * kMin, 10, 12, 10, 12, 1}});
  auto out = build_tpo_profile(s, 0, 3, utc_ticks());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(counts(out[0]), (std::vector<std::uint32_t>{2, 1, 2}));
  EXPECT_EQ(out[0].poc, 10.0f);
}

TEST(Tpo, EffectiveParameters) {
  // Bars only in the first period: every row has letter 0 and the IB spans all bars.
  auto first = series_of({{kD0, 100, 110, 100, 105, 1}, {kD0 + 5 * kMin, 100, 104, 96, 101, 1}});
  TpoSettings auto_rows;
  auto_rows.timezone = TpoTimezone::utc();
  // The range is 110 - 96 = 14. A row count of 0 gives the same height as 10, while 11 below is
  // used as it is.
  for (std::uint32_t rc : {0u, 10u}) {
    auto_rows.row_count = rc;
    auto out = build_tpo_profile(first, 0, 2, auto_rows);
    EXPECT_FLOAT_EQ(out[0].row_height, 14.0f / 10.0f) << rc;
    EXPECT_EQ(out[0].ib_low, 96.0f);
    EXPECT_EQ(out[0].ib_high, 110.0f);
    // Both bars cover 100..104 within the same period, yet the letter is stored once per row.
    for (const auto& [k, row] : out[0].rows) EXPECT_EQ(row.letters, std::vector<std::uint16_t>{0});
  }
  auto_rows.row_count = 11;
  EXPECT_FLOAT_EQ(build_tpo_profile(first, 0, 2, auto_rows)[0].row_height, 14.0f / 11.0f);

  // period_minutes 0 acts as 1: a bar 5 minutes in carries letter 5.
  TpoSettings s = utc_ticks();
  s.period_minutes = 0;
  auto out = build_tpo_profile(first, 0, 2, s);
  // Row 96 is reached by the second bar alone, so its only letter is 5 / 1 = 5.
  EXPECT_EQ(out[0].rows.at(96).letters, std::vector<std::uint16_t>{5});
  EXPECT_EQ(out[0].period_count, 62u);
  // Letters past the 62nd period share index 61.
  s.period_minutes = 1;
  // Minute 300 would be letter 300 with one-minute periods; it is held at 61.
  auto late = build_tpo_profile(series_of({{kD0 + 300 * kMin, 1, 1, 1, 1, 1}}), 0, 1, s);
  EXPECT_EQ(late[0].rows.begin()->second.letters, std::vector<std::uint16_t>{61});
  // va_pct 1.0 behaves as 0.95, 0 as 0.1: on the worked day 0.1 keeps only the POC row.
  s = utc_ticks();
  // At 0.1 the target is ceil(1.9) = 2 letters, which the POC's four already meet, so the area
  // never widens.
  s.va_pct = 0.0f;
  auto narrow = build_tpo_profile(worked_day(), 0, 4, s);
  EXPECT_EQ(narrow[0].val, 104.0f);
  EXPECT_EQ(narrow[0].vah, 104.0f);
  s.va_pct = 1.0f;
  auto wide = build_tpo_profile(worked_day(), 0, 4, s);
  s.va_pct = 0.95f;
  auto capped = build_tpo_profile(worked_day(), 0, 4, s);
  EXPECT_EQ(wide[0].val, capped[0].val);
  EXPECT_EQ(wide[0].vah, capped[0].vah);
}

TEST(Tpo, DayTypes) {
  // Range over the IB height of 10 decides one-sided days: 30 / 10 is Trend, 16 / 10
  // NormalVariation, 12 / 10 Normal. Breaking both sides gives Neutral whatever the ratio, as
  // 140..90 shows with 5.
  struct Case {
    float high, low;
    TpoDayType want;
  };
  // IB is the first period's 100..110; the second bar extends the range.
  const Case cases[] = {
      {130, 100, TpoDayType::Trend},  {116, 100, TpoDayType::NormalVariation}, {112, 100, TpoDayType::Normal},
      {108, 102, TpoDayType::Normal}, {111, 99, TpoDayType::Neutral},          {140, 90, TpoDayType::Neutral},
  };
  TpoSettings s = utc_ticks();
  s.ib_periods = 0;  // acts as 1
  for (const Case& c : cases) {
    // Three hours in is well past the single 30-minute IB period, so the second bar can widen the
    // range without moving the IB.
    auto bars = series_of({{kD0, 100, 110, 100, 105, 1}, {kD0 + 3 * kHour, 105, c.high, c.low, 105, 1}});
    auto out = build_tpo_profile(bars, 0, 2, s);
    EXPECT_EQ(out[0].day_type, c.want) << c.high << " " << c.low;
  }
}

// A null zone picks the overload without a zone argument; a given zone stands in for the system
// one when the setting is Local.
std::vector<std::int64_t> session_starts(const market::CandleSeries& bars, const TpoSettings& s,
                                         const date::time_zone* zone = nullptr) {
  std::vector<std::int64_t> out;
  auto sessions = zone ? build_tpo_profile(bars, 0, bars.size(), s, zone) : build_tpo_profile(bars, 0, bars.size(), s);
  for (const auto& x : sessions) out.push_back(x.start_ms);
  return out;
}

market::CandleSeries hourly(std::int64_t from, int hours) {
  market::CandleSeries s;
  for (int h = 0; h < hours; ++h) market::candle_series_push(s, {from + h * kHour, 10, 11, 9, 10, 1});
  return s;
}

TEST(Tpo, SessionBoundaries) {
  const auto bars = hourly(kD0, 48);
  TpoSettings s;
  s.timezone = TpoTimezone::fixed(-300);
  // Local midnight is 05:00 UTC. The first bar falls at 19:00 local on the day before, so its
  // session starts 19 hours earlier, before any data.
  EXPECT_EQ(session_starts(bars, s), (std::vector<std::int64_t>{kD0 - 19 * kHour, kD0 + 5 * kHour, kD0 + 29 * kHour}));
  s.alignment = TpoAlignment::CustomMinutes;
  s.custom_session_minutes = 360;
  const auto custom = session_starts(bars, s);
  ASSERT_EQ(custom.size(), 8u);
  // The -300 offset is still set here but does not shift custom sessions: 48 hours / 6 gives
  // eight, starting at kD0 itself.
  for (std::size_t i = 0; i < custom.size(); ++i) EXPECT_EQ(custom[i], kD0 + static_cast<std::int64_t>(i) * 6 * kHour);
  s.alignment = TpoAlignment::Weekly;
  s.timezone = TpoTimezone::utc();
  const auto weekly = session_starts(hourly(kD0 - 3 * kDay, 24 * 11), s);  // Friday to the next Monday week
  EXPECT_EQ(weekly, (std::vector<std::int64_t>{kD0 - 7 * kDay, kD0, kD0 + 7 * kDay}));
}

TEST(Tpo, LocalSessionsFollowDaylightSaving) {
  const date::time_zone* ny = nullptr;
  try {
    // locate_zone throws when the zone or the database cannot be found; the pointer it returns
    // belongs to the library and must not be deleted.
    ny = date::locate_zone("America/New_York");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no tz database";
  }
  TpoSettings s;  // Daily, Local
  // 2024-03-09 00:00 UTC for four days: DST starts on 2024-03-10 at 02:00 local.
  const std::int64_t mar9 = kD0 + 68 * kDay;
  // Passing the zone makes Local mean New York on every machine. Session 0 is the tail of Mar 8,
  // since 00:00 UTC is 19:00 there, so checks begin at index 1.
  auto sessions = build_tpo_profile(hourly(mar9, 96), 0, 96, s, ny);
  ASSERT_GE(sessions.size(), 4u);
  EXPECT_EQ(sessions[1].start_ms, mar9 + 5 * kHour);             // Mar 9 midnight EST
  EXPECT_EQ(sessions[2].start_ms, mar9 + kDay + 5 * kHour);      // Mar 10 midnight EST
  EXPECT_EQ(sessions[2].end_ms, mar9 + 2 * kDay + 4 * kHour);    // a 23-hour day
  EXPECT_EQ(sessions[3].start_ms, mar9 + 2 * kDay + 4 * kHour);  // Mar 11 midnight EDT

  // Without a change inside the data, Local gives the fixed offset's sessions.
  const auto jan = hourly(kD0 + 10 * kDay, 72);
  TpoSettings fixed;
  fixed.timezone = TpoTimezone::fixed(-300);
  // New York is at UTC-5 throughout these January days, the same as the fixed -300 minutes.
  EXPECT_EQ(session_starts(jan, s, ny), session_starts(jan, fixed));
}

TEST(Tpo, TimezoneLabelAndPresets) {
  EXPECT_EQ(tpo_timezone_label(TpoTimezone::utc()), "UTC");
  EXPECT_EQ(tpo_timezone_label(TpoTimezone::local()), "Local (system)");
  EXPECT_EQ(tpo_timezone_label(TpoTimezone::fixed(330)), "UTC+05:30");
  EXPECT_EQ(tpo_timezone_label(TpoTimezone::fixed(-180)), "UTC-03:00");
  EXPECT_EQ(tpo_timezone_label(TpoTimezone::fixed(0)), "UTC+00:00");
  // The sign covers the whole offset: 90 minutes split into 01 and 30, not into -2 hours plus 30
  // minutes.
  EXPECT_EQ(tpo_timezone_label(TpoTimezone::fixed(-90)), "UTC-01:30");

  TpoSettings s;  // the defaults are the classical preset
  EXPECT_TRUE(tpo_settings_match_preset(0, s));
  // An index of 9 gets the same answer as preset 0 for default settings.
  EXPECT_TRUE(tpo_settings_match_preset(9, s));
  EXPECT_FALSE(tpo_settings_match_preset(1, s));
  EXPECT_FALSE(tpo_settings_match_preset(3, s));
  // Changing these two widths is enough to turn the defaults into preset 3; the volume profile
  // flag also takes part in the match.
  s.profile_width = 0.452f;
  s.volume_width = 0.55f;
  EXPECT_TRUE(tpo_settings_match_preset(3, s));
  s.show_volume_profile = false;
  EXPECT_FALSE(tpo_settings_match_preset(3, s));
  TpoSettings scalp;
  scalp.alignment = TpoAlignment::CustomMinutes;
  scalp.period_minutes = 5;
  scalp.ib_periods = 6;
  scalp.row_count = 120;
  // With custom alignment the session length counts too, so the match fails until it is set to
  // 360.
  EXPECT_FALSE(tpo_settings_match_preset(2, scalp));
  scalp.custom_session_minutes = 360;
  EXPECT_TRUE(tpo_settings_match_preset(2, scalp));
}

}  // namespace
}  // namespace korvane::chart_types
