/*
 * Follows a history request from its query parameters to cleaned bars. The early tests take the
 * steps one at a time: building parameters, parsing times and prices, choosing an interval,
 * dropping weekend bars and clipping wicks. The request tests then run the path against a fake
 * server and check both what was sent and what came back. Market state records and their countdown
 * texts are checked last.
 */
#include "korvane-core/feed/twelvedata/price_requests.h"
#include "korvane-core/tests/twelvedata/vendor_test_util.h"

#include <gtest/gtest.h>

namespace korvane::twelvedata::test {
namespace {

using market::Timeframe;
using market::TimeframeKind;

// 2024-01-05 is a Friday.
constexpr std::int64_t kFri = 1704412800000;  // 2024-01-05 00:00:00 UTC
constexpr std::int64_t kHour = 3600000;

// Keeps the names in sending order, so the test can pin the order as well as the set.
std::vector<std::string> keys(const QueryParams& p) {
  std::vector<std::string> out;
  for (const auto& kv : p) out.push_back(kv.first);
  return out;
}

TEST(TimeSeriesParams, OrderClampAndEndDate) {
  // A request for 10000 bars is capped at 5000, and the end time of 1500 ms is cut to whole
  // seconds.
  auto p = time_series_params("AAPL", Interval::Min5, 10000, true, 1500);
  EXPECT_EQ(keys(p),
            (std::vector<std::string>{"symbol", "interval", "outputsize", "order", "timezone", "prepost", "end_date"}));
  EXPECT_EQ(p[1].second, "5min");
  EXPECT_EQ(p[2].second, "5000");
  EXPECT_EQ(p[3].second, "asc");
  EXPECT_EQ(p[4].second, "UTC");
  EXPECT_EQ(p[5].second, "true");
  EXPECT_EQ(p[6].second, "1970-01-01 00:00:01");
  EXPECT_EQ(time_series_params("A", Interval::Min1, 0, false, -1500)[2].second, "0");
  // Times before 1970 round down: -1500 ms becomes -2 s, hence 23:59:58. Plain integer division
  // would give -1 s.
  EXPECT_EQ(time_series_params("A", Interval::Min1, 0, false, -1500).back().second, "1969-12-31 23:59:58");

  struct Case {
    const char* symbol;
    bool prepost;
  } cases[] = {{"$SPX", true}, {"AAPL", true}, {"SPY", false}, {"EUR/USD", false}, {"XAU/USD", false}};
  for (const auto& c : cases) {
    auto q = time_series_params(c.symbol, Interval::Day1, 5, true, std::nullopt);
    // The flag is sent only for some symbols, even when asked for; without it there are five
    // parameters.
    EXPECT_EQ(q.back().first == "prepost", c.prepost) << c.symbol;
    EXPECT_EQ(time_series_params(c.symbol, Interval::Day1, 5, false, std::nullopt).size(), 5u);
  }
  // The leading dollar sign is local and is removed before the symbol is sent.
  EXPECT_EQ(time_series_params("$SPX", Interval::Day1, 5, true, std::nullopt)[0].second, "SPX");
}

TEST(TimeSeriesBars, DatetimesAndLooseNumbers) {
  EXPECT_EQ(parse_bar_datetime("2024-01-05 14:30:00"), kFri + 14 * kHour + 30 * 60000);
  EXPECT_EQ(parse_bar_datetime("2024-01-05"), kFri);
  // Only the two exact forms above are read. A day that does not exist, such as 30 February, is
  // refused too.
  for (const char* bad : {"2024-01-05T14:30:00", "2024-01-05 14:30:00Z", "", "05/01/2024", "2024-02-30"})
    EXPECT_FALSE(parse_bar_datetime(bad)) << bad;

  auto ts = read_time_series(R"({"meta":{"symbol":"AAPL","interval":"1min","extra":1},"values":[
      {"datetime":"2024-01-05 14:30:00","open":"187.5","high":188,"low":187,"close":"187.9","volume":null},
      {"datetime":"2024-01-05 14:31:00","open":1,"high":"x","low":1,"close":1,"volume":1},
      {"datetime":"2024-01-05 14:32:00","open":1,"high":2,"low":1,"close":null,"volume":1},
      {"datetime":"2024-01-05T14:33:00","open":1,"high":2,"low":1,"close":1,"volume":1},
      {"datetime":"2024-01-05 14:34:00","open":1,"high":2,"low":1,"close":1.5,"volume":"42"}]})");
  ASSERT_TRUE(ts) << ts.error().to_string();
  auto bars = time_series_to_bars(*ts);
  // Of five rows the first and the last survive. The others have an unreadable high, a null close
  // and a time with a T in it.
  ASSERT_EQ(bars.size(), 2u) << "unreadable prices skip a bar; an unreadable time drops it instead of 1970";
  EXPECT_EQ(bars.open[0], 187.5f);
  // A missing volume does not cost the bar; it reads as 0.
  EXPECT_EQ(bars.volume[0], 0.0f);
  EXPECT_EQ(bars.volume[1], 42.0f);
  EXPECT_EQ(bars.time[1], kFri + 14 * kHour + 34 * 60000);
}

// The nearest offered interval is not always the larger one: 3 minutes goes up to 5, but the named
// 6 hours goes down to 4. The custom 6 hours takes another route and gives 8. Timeframes below a
// minute have no interval.
TEST(HistoryCleanUp, TimeframeToInterval) {
  struct Case {
    Timeframe tf;
    std::optional<Interval> want;
  } cases[] = {
      {TimeframeKind::S1, std::nullopt},
      {Timeframe::custom_seconds(15), std::nullopt},
      {TimeframeKind::M3, Interval::Min5},
      {TimeframeKind::H6, Interval::H4},
      {TimeframeKind::H12, Interval::H8},
      {TimeframeKind::W3, Interval::Week1},
      {Timeframe::custom_minutes(40), Interval::Min45},
      {Timeframe::custom_minutes(46), Interval::H1},
      {Timeframe::custom_hours(2), Interval::H2},
      {Timeframe::custom_hours(6), Interval::H8},
      {Timeframe::custom_hours(9), Interval::H8},
      {Timeframe::custom_days(3), Interval::Day1},
  };
  for (const auto& c : cases) EXPECT_EQ(interval_for_timeframe(c.tf), c.want) << market::timeframe_label(c.tf);
}

TEST(HistoryCleanUp, ClassifyAndWeekendWindow) {
  EXPECT_EQ(classify_vendor_symbol("EUR/USD"), VendorSymbolClass::Forex);
  // Letter case does not matter, but the slash does: without it the symbol falls under Other.
  EXPECT_EQ(classify_vendor_symbol("xau/usd"), VendorSymbolClass::Commodity);
  EXPECT_EQ(classify_vendor_symbol("NATGAS/USD"), VendorSymbolClass::Commodity);
  EXPECT_EQ(classify_vendor_symbol("XAUUSD"), VendorSymbolClass::Other);
  EXPECT_EQ(classify_vendor_symbol(""), VendorSymbolClass::Other);

  // The closed window starts at Friday 21:00 and ends just before Sunday 22:00. The times sit one
  // second before and exactly on each edge, so an off-by-one comparison fails.
  const std::int64_t fri_2059_59 = kFri + 21 * kHour - 1000;
  const std::int64_t fri_2100 = kFri + 21 * kHour;
  const std::int64_t sat = kFri + 36 * kHour;
  const std::int64_t sun_2159_59 = kFri + 2 * 24 * kHour + 22 * kHour - 1000;
  const std::int64_t sun_2200 = kFri + 2 * 24 * kHour + 22 * kHour;
  auto series = [&] {
    market::CandleSeries s;
    for (auto t : {fri_2059_59, fri_2100, sat, sun_2159_59, sun_2200})
      market::candle_series_push(s, {t, 1, 1, 1, 1, 1});
    return s;
  };
  auto fx = series();
  drop_weekend_bars(fx, VendorSymbolClass::Forex);
  EXPECT_EQ(fx.time, (std::vector<std::int64_t>{fri_2059_59, sun_2200}));
  auto stock = series();
  // Other symbols keep their bars, weekend or not.
  drop_weekend_bars(stock, VendorSymbolClass::Other);
  EXPECT_EQ(stock.size(), 5u);
}

// Each bar has a range of 0.0020 and a body of 0.0010, the figures the clipping test relies on.
market::CandleSeries flat_forex(std::size_t n) {
  market::CandleSeries s;
  for (std::size_t i = 0; i < n; ++i)
    market::candle_series_push(s, {static_cast<std::int64_t>(i) * 60000, 1.1000f, 1.1015f, 1.0995f, 1.1010f, 1});
  return s;
}

TEST(HistoryCleanUp, WickClipping) {
  // Neighbours' range 0.0020; the outlier's upper wick is cut to top + min(1.5 m, 0.25 m + 2 body).
  auto s = flat_forex(16);
  s.low[8] = 1.0990f;
  s.high[8] = 1.2000f;
  clip_outlier_wicks(s, 1.5f);
  const float m = 1.1015f - 1.0995f;
  // With m = 0.0020 the two limits are 0.0030 and 0.0005 + 0.0020 = 0.0025. The smaller one wins,
  // so the high becomes 1.1010 + 0.0025 = 1.1035.
  const float expect = 1.1010f + std::fmin(1.5f * m, 0.25f * m + 2.0f * (1.1010f - 1.1000f));
  EXPECT_FLOAT_EQ(s.high[8], expect);
  EXPECT_NEAR(s.high[8], 1.1035f, 1e-4f);
  // The same cap below the body reaches 1.1000 - 0.0025 = 1.0975, and 1.0990 is above that.
  EXPECT_EQ(s.low[8], 1.0990f) << "a lower wick inside the cap stays";

  auto short_series = flat_forex(15);
  short_series.high[3] = 5.0f;
  clip_outlier_wicks(short_series, 1.5f);
  EXPECT_EQ(short_series.high[3], 5.0f) << "15 bars are never clipped";

  market::CandleSeries flat;
  for (int i = 0; i < 20; ++i) market::candle_series_push(flat, {i, 1, 1, 1, 1, 1});
  flat.high[5] = 1;  // all ranges 0
  clip_outlier_wicks(flat, 1.5f);
  EXPECT_EQ(flat.high[5], 1.0f);

  // A low that would cross zero is left alone.
  market::CandleSeries tiny;
  for (int i = 0; i < 20; ++i) market::candle_series_push(tiny, {i, 0.002f, 0.004f, 0.001f, 0.003f, 1});
  // The range is 0.003 and the body 0.001, so the cap is 0.00275. Taken from the body's bottom at
  // 0.002 it would give -0.00075, a price below zero.
  tiny.low[10] = -5.0f;
  clip_outlier_wicks(tiny, 1.5f);
  EXPECT_EQ(tiny.low[10], -5.0f);
}

class HistoryTest : public VendorTest {};

TEST_F(HistoryTest, RequestsAndCleansForexHistory) {
  std::string body = R"({"meta":{"symbol":"EUR/USD","interval":"1h"},"values":[)";
  for (int i = 0; i < 3; ++i) {
    if (i) body += ',';
    // Friday 20:00, Friday 21:00 (weekend), Sunday 22:00.
    const char* dt[] = {"2024-01-05 20:00:00", "2024-01-05 21:00:00", "2024-01-07 22:00:00"};
    body += std::string(R"({"datetime":")") + dt[i] + R"(","open":"1.1","high":"1.2","low":"1.0","close":"1.15"})";
  }
  body += "]}";
  fake.set_time_series("EUR/USD", body);
  auto c = make_client();

  // A limit of 0 is raised to 1 in the request. The fake still returns its three bars, and the one
  // at Friday 21:00 is dropped as weekend, leaving two.
  auto r = run(td_history_request(std::nullopt, "EUR/USD", TimeframeKind::H1, c, 0));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->size(), 2u);
  auto req = fake.server().requests().back();
  EXPECT_EQ(req.param("outputsize"), "1");
  EXPECT_EQ(req.param("interval"), "1h");
  EXPECT_FALSE(req.param("prepost"));

  ASSERT_TRUE(run(td_history_request(std::nullopt, "EUR/USD", TimeframeKind::M3, c, 10000)));
  EXPECT_EQ(fake.server().requests().back().param("outputsize"), "5000");
  EXPECT_EQ(fake.server().requests().back().param("interval"), "5min");

  // Remembers the request count to prove that unsupported timeframes are refused before anything
  // is sent.
  const auto before = fake.server().requests().size();
  auto s1 = run(td_history_request(std::nullopt, "AAPL", TimeframeKind::S1, c, 10));
  EXPECT_EQ(s1.error(), "Twelvedata does not support timeframe 1s for AAPL");
  auto s15 = run(td_history_request(std::nullopt, "AAPL", Timeframe::custom_seconds(15), c, 10));
  EXPECT_EQ(s15.error(), "Twelvedata does not support timeframe 15s for AAPL");
  EXPECT_EQ(fake.server().requests().size(), before);

  auto no_key = make_client("", TwelvedataPlan::Grow, true);
  EXPECT_EQ(run(td_history_request(std::nullopt, "AAPL", TimeframeKind::D1, no_key, 10)).error(),
            "missing TWELVEDATA_API_KEY");
  auto missing = run(td_history_request(std::nullopt, "NOPE", TimeframeKind::D1, c, 10));
  EXPECT_EQ(missing.error(), "twelvedata api error 400: symbol not found");
}

TEST(MarketStateRecords, ReadingAndHms) {
  // The second record is positional and uses null for absent fields; both forms may appear in one
  // list.
  auto ok = read_market_states(R"([{"name":"NYSE","code":"XNYS","is_market_open":true,"time_to_close":"02:14:35"},
      ["LSE","XLON",null,false,null,"01:00:00",null]])");
  ASSERT_TRUE(ok) << ok.error().to_string();
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_FALSE((*ok)[0].country);
  EXPECT_EQ((*ok)[1].time_to_open, "01:00:00");
  // The open flag must be present and a real boolean: null and the text "true" are refused, as are
  // a repeated name and a single object in place of the list.
  for (const char* bad :
       {R"({"name":"x"})", R"([{"name":"a","code":"b"}])", R"([{"name":"a","code":"b","is_market_open":null}])",
        R"([{"name":"a","code":"b","is_market_open":"true"}])",
        R"([{"name":"a","name":"a","code":"b","is_market_open":true}])"})
    EXPECT_FALSE(read_market_states(bad)) << bad;

  struct Case {
    const char* text;
    // 02:14:35 is 7200 + 840 + 35 = 8075. Parts that cannot be read count as 0, including one with
    // a leading space, and a fourth part is ignored. The minus sign applies to the hours alone:
    // -3600 + 1800 = -1800.
    std::int64_t secs;
  } cases[] = {{"02:14:35", 8075}, {"1:2", 3720},       {"-01:30:00", -1800}, {"01:00:00:30", 3600}, {"", 0},
               {"aa:10:00", 600},  {"+01:00:00", 3600}, {"1", 3600},          {"1: 2", 3600}};
  for (const auto& c : cases) EXPECT_EQ(parse_hms_seconds(c.text), c.secs) << c.text;
}

}  // namespace
}  // namespace korvane::twelvedata::test
