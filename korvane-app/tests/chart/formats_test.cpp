/*
 * Checks the texts a chart shows for prices, indicator values, volumes, countdowns and times,
 * along with the step and label-spacing choices behind them. Most tests run a table of inputs and
 * wanted texts through one loop and stream the input into the failure message. Two pieces of state
 * are reached without being passed in: the price steps noted per venue and the published display
 * time zone. Noted steps are not cleared here, so a check that a step is unknown needs a symbol
 * nothing has noted before. The time zone is set and reset around each time label test by a
 * fixture.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/time_labels.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {
namespace {

// Decimals follow the size of the price without its sign: 1234.5 and -1500 get two, 999.5 and -2
// four, 0.5 six. Zero would fall among the small prices but prints as "0.00", and NaN prints the
// same instead of "nan".
TEST(Formats, Prices) {
  struct Case {
    float x;
    const char* want;
  } cases[] = {{1234.5f, "1234.50"}, {999.5f, "999.5000"}, {0.5f, "0.500000"}, {-2, "-2.0000"},
               {0, "0.00"},          {NAN, "0.00"},        {-1500, "-1500.00"}};
  for (const Case& c : cases) EXPECT_EQ(format_price(c.x), c.want) << c.x;
}

TEST(Formats, InstrumentPricesAndShownSymbol) {
  EXPECT_EQ(market::step_decimals(0.01), 2);
  EXPECT_EQ(market::step_decimals(0.5), 1);
  EXPECT_EQ(market::step_decimals(5), 0);
  EXPECT_EQ(market::step_decimals(0.00001), 5);
  EXPECT_EQ(market::step_decimals(1e-8), 8);  // a step far below one (SHIB's) is no whole number
  // The float nearest 1e-7 is not exactly 1e-7 once widened to double, so the count has to
  // tolerate that error and still give 7.
  EXPECT_EQ(market::step_decimals(static_cast<double>(1e-7f)), 7);
  // The count stops at 10, although this step would need 12.
  EXPECT_EQ(market::step_decimals(1e-12), 10);
  // The price as the pointer gave it (a float) prints with the instrument's step, not with noise.
  const market::VenueSymbol doge{"DOGEUSDT", "DOGE", "USDT", false, 0.00001};
  // Must come before the two DOGE checks: with no step known, the 2 decimals they ask for would
  // give "0.08". The one noted step has to be found from the bare base name and from the
  // venue-prefixed pair alike.
  feed::note_instrument_tick_sizes(feed::CatalogVenue::Binance, std::span(&doge, 1));
  EXPECT_EQ(feed::format_instrument_price("DOGE", static_cast<double>(0.0812345678f), 2), "0.08123");
  EXPECT_EQ(feed::format_instrument_price("BINANCE:DOGEUSDT", 0.0812345678, 2), "0.08123");
  // A step not known yet: the decimals asked for.
  EXPECT_EQ(feed::format_instrument_price("ATOMUSDT", static_cast<double>(42143.65625f), 2), "42143.66");
  EXPECT_EQ(feed::instrument_price_step("ATOMUSDT"), std::nullopt);
  // A bare base gets USDT appended, while a venue prefix is cut off and the venue's own symbol
  // kept as it is.
  EXPECT_EQ(shown_symbol("BTC"), "BTCUSDT");
  EXPECT_EQ(shown_symbol("OKX-SWAP:ETH-USDT-SWAP"), "ETH-USDT-SWAP");
}

// A price at the decimals a text fixes, and more only where the step needs them.
TEST(Formats, PriceAtFixedDecimalsOrTheStepsWhereItNeedsMore) {
  // The result has the larger of the asked decimals and those the step needs: 0.6004 at 2 with
  // step 0.0001 gets four, 100.35 at 4 with step 0.01 keeps four. The 1e-12 step runs into the
  // limit of 10 decimals, and the last row passes a step widened from float.
  struct Case {
    double price;
    int decimals;
    std::optional<double> step;
    const char* want;
  } cases[] = {
      {0.6004, 2, 0.0001, "0.6004"},
      {0.6004, 4, 0.0001, "0.6004"},
      {100.35, 2, 0.01, "100.35"},
      {100.35, 2, 0.001, "100.350"},
      {100.35, 4, 0.01, "100.3500"},
      {1.5, 4, std::nullopt, "1.5000"},
      {42000, 2, 0.5, "42000.00"},
      {0.6004, 2, std::nullopt, "0.60"},
      {0.000012345, 2, 1e-12, "0.0000123450"},
      {-1.25, 2, 0.01, "-1.25"},
      {0.6004, 3, static_cast<double>(0.0001f), "0.6004"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(market::format_price_for_step(c.price, c.decimals, c.step), c.want) << c.price << " " << c.decimals;
}

TEST(Formats, AWellKnownPairKeepsItsDecimalsWhenTheVenueListArrives) {
  // Each as the chart and the book name it, a price of it, and the venue's own step.
  struct Case {
    const char* symbol;
    const char* pair;
    double price;
    double venue_step;
    const char* want;
  } cases[] = {{"BTC", "BTCUSDT", 100.123, 0.01, "100.12"},
               {"BINANCE:BNBUSDT", "BNBUSDT", 300.5, 0.01, "300.50"},
               {"XRPUSDT", "XRPUSDT", 0.61234, 0.0001, "0.6123"},
               {"LTC", "LTCUSDT", 71.5, 0.01, "71.50"}};
  // XRP is the row that proves a step is known before any list arrives: with just the 2 decimals
  // asked for it would print "0.61". The other rows want two decimals either way and guard against
  // a change once the list is noted.
  for (const Case& c : cases)
    EXPECT_EQ(feed::format_instrument_price(c.symbol, c.price, 2), c.want) << c.symbol << " before";
  // A perpetual's step may differ from its spot pair's: none until its list.
  EXPECT_EQ(feed::instrument_price_step("BINANCE-FUTURES:SOLUSDT"), std::nullopt);
  std::vector<market::VenueSymbol> list;
  for (const Case& c : cases) list.push_back({c.pair, "", "USDT", false, c.venue_step});
  feed::note_instrument_tick_sizes(feed::CatalogVenue::Binance, list);
  for (const Case& c : cases)
    EXPECT_EQ(feed::format_instrument_price(c.symbol, c.price, 2), c.want) << c.symbol << " after";
}

TEST(Formats, TrimmedDecimals) {
  // Trailing zeros go only after the point, so 100 stays "100". A value that rounds to nothing
  // loses its sign too: -1e-7 at 3 decimals is "0", not "-0". Asking for 15 decimals gives 10,
  // which is where 0.1234567016 ends.
  struct Case {
    float x;
    std::uint64_t d;
    const char* want;
  } cases[] = {{1.5f, 2, "1.5"}, {2.0f, 2, "2"},   {100, 2, "100"},  {0.00004f, 4, "0"},
               {123, 0, "123"},  {-1e-7f, 3, "0"}, {0.5f, 6, "0.5"}, {0.1234567f, 15, "0.1234567016"},
               {0, 6, "0"}};
  for (const Case& c : cases) EXPECT_EQ(format_decimals_trimmed(c.x, c.d), c.want) << c.x << " " << c.d;
  // Texts are kept by value and decimals: one value at other decimals, a value one step off and a
  // sweep of axis labels (many sharing a kept slot) each get their own text on every pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) EXPECT_EQ(format_decimals_trimmed(c.x, c.d), c.want) << c.x << " " << c.d;
    EXPECT_EQ(format_decimals_trimmed(1.5f, 0), "2");
    // The next float after 1.5 is about 1.00000012 times...
    EXPECT_EQ(format_decimals_trimmed(std::nextafter(1.5f, 2.0f), 7), "1.5000001");
    for (int i = 0; i < 1000; ++i) {
      // Quarters from 100 to 349.75 are exact in a float and need at most two decimals, so fmt's
      // shortest form is the right text for each and no table is needed.
      const float x = 100.0f + static_cast<float>(i) * 0.25f;
      ASSERT_EQ(format_decimals_trimmed(x, 2), fmt::format("{}", x)) << i << " pass " << pass;
    }
  }
}

// Decimals shrink as the value grows, keeping about four or five digits: none for 12345.6, two for
// 156.789, three for 56.789, six for 0.005. The sign does not count towards the size.
TEST(Formats, IndicatorValuesAndVolumes) {
  EXPECT_EQ(format_indicator_value(12345.6f), "12346");
  EXPECT_EQ(format_indicator_value(156.789f), "156.79");
  EXPECT_EQ(format_indicator_value(56.789f), "56.789");
  EXPECT_EQ(format_indicator_value(0.5f), "0.5000");
  EXPECT_EQ(format_indicator_value(0.005f), "0.005000");
  EXPECT_EQ(format_indicator_value(-3.5f), "-3.500");
  EXPECT_EQ(format_volume_short(1234567), "1.23M");
  EXPECT_EQ(format_volume_short(2500), "2.50k");
  EXPECT_EQ(format_volume_short(999.5f), "999.50");
  EXPECT_EQ(format_volume_short(5), "5.000");
  // No volume and a negative volume both show a dash instead of a number.
  EXPECT_EQ(format_volume_short(0), "\u2014");
  EXPECT_EQ(format_volume_short(-1), "\u2014");
  EXPECT_EQ(format_legend_volume(1234567), "1.23M");
  EXPECT_EQ(format_legend_volume(999), "999.00");
  // The legend has its own style for thousands, one decimal and a capital K, where the short form
  // gives "2.50k".
  EXPECT_EQ(format_legend_volume(2500), "2.5K");
}

TEST(Formats, PriceAxisStepsAndDecimals) {
  // Steps are round numbers that split the range into a handful of parts: 100 / 10 is 10 parts,
  // 0.4 / 0.05 is 8, 30 / 5 is 6.
  EXPECT_DOUBLE_EQ(nice_price_step(100), 10);
  EXPECT_NEAR(nice_price_step(0.4), 0.05, 1e-12);
  EXPECT_NEAR(nice_price_step(30), 5, 1e-12);
  // The decimals are an upper bound that relies on format_decimals_trimmed to drop the spare
  // zeros: 50 gets four and still reads "50".
  EXPECT_EQ(axis_label_decimals(50, 10), 4u);
  EXPECT_EQ(format_decimals_trimmed(50, axis_label_decimals(50, 10)), "50");
  EXPECT_EQ(axis_label_decimals(0.5, 0.05), 6u);
  EXPECT_EQ(format_decimals_trimmed(0.5f, axis_label_decimals(0.5, 0.05)), "0.5");
  EXPECT_EQ(format_decimals_trimmed(0, axis_label_decimals(0, 10)), "0");
  EXPECT_EQ(axis_label_decimals(20000, 0.25), 2u);
  EXPECT_EQ(axis_label_decimals(0.00001234, 1e-6), 9u);
}

TEST(Formats, Countdown) {
  // Part seconds are dropped: 3599.999 s is 59:59, where rounding up would already show an hour.
  // The hours field appears from exactly one hour, and time past the bar's end stays at 0:00.
  EXPECT_EQ(bar_countdown_text(3599999), "59:59");
  EXPECT_EQ(bar_countdown_text(3600000), "1:00:00");
  EXPECT_EQ(bar_countdown_text(-5), "0:00");
  EXPECT_EQ(bar_countdown_text(61000), "1:01");
}

class TimeLabels : public ::testing::Test {
 protected:
  // The zone is shared by the whole process, so it is fixed to UTC to keep the wanted texts
  // independent of the machine. TearDown also runs after a failed assertion, so a zone published
  // inside a test does not reach the next one.
  void SetUp() override { publish_display_time_zone({DisplayTimeZone::Kind::Utc, {}}); }
  void TearDown() override { publish_display_time_zone({}); }
};

constexpr std::int64_t kTue = 1709629620000;  // 2024-03-05 09:07:00 UTC, a Tuesday

TEST_F(TimeLabels, CrosshairLabelInFiveLanguages) {
  using market::TimeframeKind;
  using ui::Language;
  // The timeframe decides how much time is shown: none from a day up, seconds for bars counted in
  // seconds, minutes in between. Custom timeframes follow the same rule. Spanish and French
  // shorten both Tuesday and March to "mar".
  struct Case {
    market::Timeframe tf;
    Language lang;
    const char* want;
  } cases[] = {
      {TimeframeKind::M1, Language::English, "Tue 5 Mar '24 09:07"},
      {TimeframeKind::D1, Language::English, "Tue 5 Mar '24"},
      {TimeframeKind::S1, Language::English, "Tue 5 Mar '24 09:07:00"},
      {market::Timeframe::custom_seconds(5), Language::English, "Tue 5 Mar '24 09:07:00"},
      {market::Timeframe::custom_hours(3), Language::English, "Tue 5 Mar '24 09:07"},
      {market::Timeframe::custom_weeks(2), Language::English, "Tue 5 Mar '24"},
      {TimeframeKind::H1, Language::Spanish, "mar 5 mar '24 09:07"},
      {TimeframeKind::H1, Language::French, "mar 5 mar '24 09:07"},
      {TimeframeKind::H1, Language::German, "Di 5 M\u00E4r '24 09:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_bar_time_label(kTue, c.tf, c.lang), c.want) << static_cast<int>(c.lang);
  // Arabic is shaped and reordered: the digits survive, the Latin month name does not show.
  std::string ar = format_bar_time_label(kTue, TimeframeKind::M1, Language::Arabic);
  EXPECT_NE(ar.find("09:07"), std::string::npos);
  EXPECT_EQ(ar.find("Mar"), std::string::npos);
}

TEST_F(TimeLabels, DisplayZoneAndCalendarEdges) {
  // New York is still on winter time on 5 March, so 09:07 UTC is 04:07 there.
  publish_display_time_zone({DisplayTimeZone::Kind::Iana, "America/New_York"});
  EXPECT_EQ(chart_local_time_parts(kTue).hour, 4u);
  // An unknown zone name falls back to UTC and does not keep New York, which would give 4 again.
  // The checks below run under this fallback.
  publish_display_time_zone({DisplayTimeZone::Kind::Iana, "Not/AZone"});
  EXPECT_EQ(chart_local_time_parts(kTue).hour, 9u);
  // One millisecond before 1970 has to round down to 23:59:59 on 31 December 1969; cutting towards
  // zero would give second 0 of 1970.
  auto p = chart_local_time_parts(-1);
  EXPECT_EQ(p.year, 1969);
  EXPECT_EQ(p.second, 59u);
  // A time too large for the calendar gives a date in 1970 instead of overflowing.
  EXPECT_EQ(chart_local_time_parts(std::numeric_limits<std::int64_t>::max()).year, 1970);
}

TEST_F(TimeLabels, DaylightSavingBeyond2037) {
  // 15 September 12:00 UTC of each year: summer time in both zones.
  const std::pair<std::int64_t, std::uint32_t> years[] = {
      {2136628800000, 8}, {2168164800000, 8}, {4345531200000, 8}};  // 2037, 2038, 2107
  // Winter time would give 7 and 13 instead of 8 and 14. Zone files commonly list single clock
  // changes only up to 2037, so later years depend on the repeating rule being applied.
  for (auto [ms, ny_hour] : years) {
    publish_display_time_zone({DisplayTimeZone::Kind::Iana, "America/New_York"});
    EXPECT_EQ(chart_local_time_parts(ms).hour, ny_hour) << ms;
    publish_display_time_zone({DisplayTimeZone::Kind::Iana, "Europe/Berlin"});
    EXPECT_EQ(chart_local_time_parts(ms).hour, 14u) << ms;
  }
}

TEST_F(TimeLabels, AxisLabelsByStyle) {
  using market::TimeframeKind;
  constexpr std::int64_t kMidnight = 1709596800000;  // 2024-03-05 00:00 UTC
  constexpr std::int64_t kFirst = 1709251200000;     // 2024-03-01 00:00 UTC
  // Wider spacing leaves room for more: one-second bars go from "5/03" at 2 through "09:07" at 5
  // to "09:07:00" at 25. Midnight swaps the time for the date, and the first of a month swaps the
  // day for month and year, so "05/03" is day and month but "03/24" is month and year. A custom 90
  // minutes is labelled like hours, 7 minutes like minutes.
  struct Case {
    std::int64_t t;
    float spacing;
    market::Timeframe tf;
    const char* want;
  } cases[] = {
      {kTue, 2, TimeframeKind::M1, "09:07"},
      {kMidnight, 2, TimeframeKind::M5, "05/03"},
      {kTue, 25, TimeframeKind::S1, "09:07:00"},
      {kTue, 5, TimeframeKind::S1, "09:07"},
      {kTue, 2, TimeframeKind::S1, "5/03"},
      {kTue, 12, TimeframeKind::H1, "05/03 09h"},
      {kTue, 5, TimeframeKind::H1, "09h"},
      {kMidnight, 5, TimeframeKind::H1, "05/03"},
      {kTue, 9, TimeframeKind::H4, "05/03 09h"},
      {kTue, 20, TimeframeKind::D1, "2024-03-05"},
      {kTue, 10, TimeframeKind::D1, "05/03"},
      {kFirst, 10, TimeframeKind::D1, "03/24"},
      {kTue, 12, TimeframeKind::W1, "05/03/24"},
      {kTue, 5, TimeframeKind::W1, "3/24"},
      {kTue, 5, TimeframeKind::MN1, "03/24"},
      {kTue, 5, market::Timeframe::custom_minutes(90), "09h"},
      {kTue, 5, market::Timeframe::custom_minutes(7), "09:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(time_axis_label(c.t, c.spacing, c.tf), c.want) << c.want;

  // A new day's label has the date and the time to the minute on every intraday axis, also
  // where the plain label would show hours ("09h") or the date alone.
  EXPECT_EQ(time_axis_day_label(kTue), "05/03 09:07");
  EXPECT_EQ(time_axis_day_label(kMidnight), "05/03 00:00");
}

TEST_F(TimeLabels, AxisSteps) {
  using market::TimeframeKind;
  // The rows fit a need of 64 / spacing bars, raised to the next round step: 64 / 2 is 32, which
  // becomes 60.
  EXPECT_EQ(time_axis_step(TimeframeKind::M1, 2, 1000), 60u);
  EXPECT_EQ(time_axis_step(TimeframeKind::M1, 0.1f, 1000), 240u);  // 0.1 counts as 0.5: m = 128
  // The spacing makes the need come out at 3 bars, which must stay 3 and not slip to the next
  // step, 6. The row below needs 4 and does go to 6.
  EXPECT_EQ(time_axis_step(TimeframeKind::MN1, 64.0f / 3.0f, 1000), 3u);
  EXPECT_EQ(time_axis_step(TimeframeKind::MN1, 16, 1000), 6u);
  // The last argument limits the step: 128 bars would be needed, but 20 is the most allowed. With
  // a limit of 0 the step is still 1, never 0.
  EXPECT_EQ(time_axis_step(TimeframeKind::D1, 0.5f, 20), 20u);
  EXPECT_EQ(time_axis_step(TimeframeKind::D1, 0.5f, 0), 1u);
  EXPECT_EQ(time_axis_step(market::Timeframe::custom_seconds(7), 64, 100), 7u);
  EXPECT_EQ(heatmap_axis_step(300000, 800), 60000);
  // The step stops growing at four hours, even for a span of about 35 years.
  EXPECT_EQ(heatmap_axis_step(1LL << 40, 800), 14400000);
  // The same moment gains or loses detail with the span: seconds over five minutes, minutes over
  // an hour, the date as well over two days.
  EXPECT_EQ(heatmap_axis_label(kTue, 300000), "09:07:00");
  EXPECT_EQ(heatmap_axis_label(kTue, 3600000), "09:07");
  EXPECT_EQ(heatmap_axis_label(kTue, 2 * 86400000LL), "05/03 09:07");
}

}  // namespace
}  // namespace korvane::chart
