/*
 * Feeds JSON literals to the readers for company profiles, earnings, dividends, splits, time
 * series, symbol search and market movers. The tests read a well-formed answer first and check its
 * fields, and nearly all then walk a table of inputs paired with the exact error message. Together
 * they fix the shared rules: a record may be an object or an array read by position, unknown keys
 * are skipped, repeated known keys are refused, and loose number fields turn unusable content into
 * an empty value.
 */
#include <gtest/gtest.h>

#include "korvane-core/feed/twelvedata/company_profile.h"
#include "korvane-core/feed/twelvedata/dividends.h"
#include "korvane-core/feed/twelvedata/earnings.h"
#include "korvane-core/feed/twelvedata/market_movers.h"
#include "korvane-core/feed/twelvedata/symbol_search.h"
#include "korvane-core/feed/twelvedata/time_series.h"
#include "korvane-core/tests/twelvedata/record_test_util.h"

namespace td = korvane::twelvedata;
using td::test::error_of;

namespace {

// Compares the bare message, which carries no line or column, unlike the to_string() text checked
// for quotes. "ok" lets a table also list inputs that must succeed.
std::string message_of(auto&& r) { return r ? "ok" : r.error().message; }

TEST(CompanyProfile, ReadsTextsAndThePlainHeadCount) {
  // Keys are matched by exact case, so "ceo" is skipped as unknown and only "CEO" fills the field.
  // Zero employees and an empty website are values in their own right and must not turn into
  // absent ones.
  auto p = td::read_company_profile(R"({"symbol":"AAPL","name":"Apple","employees":0,"website":"",
      "description":"a\nb","ceo":"lower","CEO":"Upper","x":{"y":[1]}})");
  ASSERT_TRUE(p) << p.error().to_string();
  EXPECT_EQ(p->employees, 0u);
  EXPECT_EQ(p->website, "");
  EXPECT_EQ(p->description, "a\nb");
  EXPECT_EQ(p->CEO, "Upper");
  // In object form no field is required: an empty object equals a default record. The array form
  // is stricter and needs its elements, as the length case below shows.
  EXPECT_EQ(*td::read_company_profile("{}"), td::CompanyProfile{});

  std::string array = "[";
  // Builds the 17 positions with the symbol at 0 and the head count at 6. The closing bracket is
  // left off so that the table below can append an 18th element to the same text.
  for (int i = 0; i < 17; ++i) array += i == 6 ? ",12" : i == 0 ? "\"S\"" : ",null";
  auto a = td::read_company_profile(array + "]");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->symbol, "S");
  EXPECT_EQ(a->employees, 12u);

  // The first member is an owning string because one input is put together at run time. The head
  // count takes only a plain non-negative integer: 1.0e5 is refused as a floating point type
  // although it is whole, and -1 has the right type but a value out of range.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"employees":"12"})", R"(invalid type: string "12", expected u64)"},
      {R"({"employees":1.0e5})", "invalid type: floating point `100000.0`, expected u64"},
      {R"({"employees":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"zip":95014})", "invalid type: integer `95014`, expected a string"},
      {R"({"name":"a","name":"b"})", "duplicate field `name`"},
      {"[\"S\"]", "invalid length 1, expected struct CompanyProfile with 17 elements"},
      {array + ",null]", "trailing characters"},
      {"{} x", "trailing characters"},
  };
  for (auto& [text, want] : cases) EXPECT_EQ(message_of(td::read_company_profile(text)), want) << text;
}

TEST(Earnings, ReadsMetaAndRows) {
  // The rows mix the accepted forms: numbers as text or bare, an empty object, and an array cut
  // short. The array row may stop after its second element because the positions behind it are
  // loose numbers, which default to empty.
  auto e = td::read_earnings_resp(R"({"meta":{"symbol":"AAPL","x":[]},"earnings":[
      {"date":"2024-02-01","time":"After Hours","eps_estimate":"2.1","eps_actual":null,"difference":0.08},
      {},["2023-11-02",null]],"status":"ok"})");
  ASSERT_TRUE(e) << e.error().to_string();
  EXPECT_EQ(e->meta->symbol, "AAPL");
  EXPECT_FALSE(e->meta->currency);
  ASSERT_EQ(e->earnings.size(), 3u);
  EXPECT_EQ(e->earnings[0].eps_estimate, 2.1);
  EXPECT_FALSE(e->earnings[0].eps_actual);
  EXPECT_EQ(e->earnings[0].difference, 0.08);
  EXPECT_EQ(e->earnings[1], td::EarningsRow{});
  EXPECT_EQ(e->earnings[2].date, "2023-11-02");

  // A missing list and a null list give different messages. In the repeated "date" case the first
  // value is null and still counts as seen. The array ["2024"] fails at length 1 because position
  // 1 must be present, even if only as null.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"meta":{"symbol":"A","name":"B","currency":"C"}})", "missing field `earnings`"},
      {R"({"earnings":null})", "invalid type: null, expected a sequence"},
      {R"({"earnings":[null]})", "invalid type: null, expected struct EarningsRow"},
      {R"({"earnings":[{"date":5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"meta":{"currency":5},"earnings":[]})", "invalid type: integer `5`, expected a string"},
      {R"({"earnings":[{"date":null,"date":"x"}]})", "duplicate field `date`"},
      {R"({"earnings":[["2024"]]})", "invalid length 1, expected struct EarningsRow with 6 elements"},
      {R"({"meta":["A","B"],"earnings":[]})", "invalid length 2, expected struct EarningsMeta with 3 elements"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(message_of(td::read_earnings_resp(text)), want) << text;
}

TEST(DividendsAndSplits, ReadsBothAnswers) {
  // "N/A" leaves the amount empty instead of failing the row, and a null meta reads as no meta.
  // The one-element array row is complete enough because only the amount is left off.
  auto d = td::read_dividends_resp(R"({"meta":null,"dividends":[{"ex_date":"2024-02-09","amount":"0.24"},
      {"ex_date":"2023-11-10","amount":"N/A"},["2023-08-11"]]})");
  ASSERT_TRUE(d) << d.error().to_string();
  EXPECT_FALSE(d->meta);
  EXPECT_EQ(d->dividends[0].amount, 0.24);
  EXPECT_FALSE(d->dividends[1].amount);
  EXPECT_EQ(d->dividends[2].ex_date, "2023-08-11");
  EXPECT_EQ(message_of(td::read_dividends_resp(R"({"meta":{}})")), "missing field `dividends`");
  EXPECT_EQ(message_of(td::read_dividends_resp(R"({"dividends":null})")), "invalid type: null, expected a sequence");
  EXPECT_EQ(message_of(td::read_dividends_resp(R"({"dividends":[{"ex_date":5}]})")),
            "invalid type: integer `5`, expected a string");
  // Meta given as an array needs its 4 positions, so three elements fail at length 3, while an
  // object may leave keys out.
  EXPECT_EQ(message_of(td::read_dividends_resp(R"({"meta":["A","B","C"],"dividends":[]})")),
            "invalid length 3, expected struct DividendsMeta with 4 elements");
  EXPECT_EQ(message_of(td::read_dividends_resp("null")), "invalid type: null, expected struct DividendsResp");

  // from_factor and to_factor are kept as text but accept bare numbers, whereas split_factor is a
  // number that also accepts text. The rows cover both directions, plus null, absent keys and the
  // array form.
  auto s = td::read_splits_resp(R"({"splits":[
      {"date":"2020-08-31","from_factor":4,"to_factor":0.5,"split_factor":"4"},
      {"from_factor":4.0,"to_factor":"1.0","split_factor":null},
      {"from_factor":"4"},{},["2014-06-09"]]})");
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_EQ(s->splits[0].from_factor, "4");
  EXPECT_EQ(s->splits[0].to_factor, "0.5");
  EXPECT_EQ(s->splits[0].split_factor, 4.0);
  // A bare 4.0 is written without its fraction and becomes "4", but the quoted "1.0" below is kept
  // character for character.
  EXPECT_EQ(s->splits[1].from_factor, "4");
  EXPECT_EQ(s->splits[1].to_factor, "1.0");
  EXPECT_FALSE(s->splits[1].split_factor);
  EXPECT_EQ(s->splits[2].from_factor, "4");
  EXPECT_EQ(s->splits[3], td::SplitRow{});
  EXPECT_EQ(s->splits[4].date, "2014-06-09");

  // Text and numbers are the forms a factor can take, so a boolean or a list matches neither. Null
  // is accepted: the repeated to_factor case gets past its null and fails only on the second key.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"splits":[{"from_factor":true}]})", "data did not match any variant of untagged enum Wire"},
      {R"({"splits":[{"from_factor":[4]}]})", "data did not match any variant of untagged enum Wire"},
      {R"({"splits":[{"to_factor":null,"to_factor":2}]})", "duplicate field `to_factor`"},
      {R"({"splits":[[]]})", "invalid length 0, expected struct SplitRow with 4 elements"},
      {R"({"splits":[null]})", "invalid type: null, expected struct SplitRow"},
      {R"({"meta":{"exchange":5},"splits":[]})", "invalid type: integer `5`, expected a string"},
      {R"({"meta":{}})", "missing field `splits`"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(message_of(td::read_splits_resp(text)), want) << text;
}

TEST(TimeSeries, ReadsMetaAndBarsInOrder) {
  // The second bar has an empty "open" and a key "Close" in the wrong case, so both prices stay
  // empty without an error. The last bar is an array of five elements, which leaves out only the
  // volume at the end.
  auto ts = td::read_time_series(R"({"meta":{"symbol":"AAPL","interval":"1day","currency":"USD","new_key":{}},
      "values":[{"datetime":"2024-01-05","open":"181.99","high":182.76,"low":"180.17","close":"181.18","volume":"62303300"},
                {"datetime":"2024-01-04","open":"","Close":"1"},
                {"datetime":"2024-01-04"},
                ["2024-01-03 14:30:00","1","2","0.5","1.5"]]})");
  ASSERT_TRUE(ts) << ts.error().to_string();
  EXPECT_EQ(ts->meta.interval, "1day");
  EXPECT_FALSE(ts->meta.exchange_timezone);
  EXPECT_FALSE(ts->status);
  ASSERT_EQ(ts->values.size(), 4u);
  EXPECT_EQ(ts->values[0].open, 181.99);
  EXPECT_EQ(ts->values[0].high, 182.76);
  EXPECT_EQ(ts->values[0].volume, 62303300.0);
  EXPECT_FALSE(ts->values[1].open);
  EXPECT_FALSE(ts->values[1].close);
  EXPECT_EQ(ts->values[2].datetime, "2024-01-04");
  EXPECT_EQ(ts->values[3].close, 1.5);
  EXPECT_FALSE(ts->values[3].volume);

  // Meta as an array must fill its 7 positions; the table below shows six elements being refused.
  auto meta_array =
      td::read_time_series(R"({"meta":["S","1h","USD","NYSE","XNYS","America/New_York","ETF"],"values":[]})");
  ASSERT_TRUE(meta_array);
  EXPECT_EQ(meta_array->meta.exchange_timezone, "America/New_York");

  // symbol, interval and datetime are required, and null does not stand in for them. One bad bar
  // refuses the whole answer, as in the case where the second bar lacks its datetime. Too few
  // array elements name the length reached, while a seventh element in a bar is reported as
  // trailing characters.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"values":[]})", "missing field `meta`"},
      {R"({"meta":null,"values":[]})", "invalid type: null, expected struct TimeSeriesMeta"},
      {R"({"meta":{"symbol":"S","interval":"1h"}})", "missing field `values`"},
      {R"({"meta":{"symbol":"S","interval":"1h"},"values":null})", "invalid type: null, expected a sequence"},
      {R"({"meta":{"symbol":"S"},"values":[]})", "missing field `interval`"},
      {R"({"meta":{"symbol":null,"interval":"1h"},"values":[]})", "invalid type: null, expected a string"},
      {R"({"meta":{"symbol":"S","interval":"1h"},"values":[{"datetime":"d"},{"open":1}]})", "missing field `datetime`"},
      {R"({"meta":{"symbol":"S","interval":"1h"},"values":[{"datetime":5}]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"meta":{"symbol":"S","interval":"1h"},"values":[{"datetime":"d","close":1,"close":2}]})",
       "duplicate field `close`"},
      {R"({"meta":{"symbol":"S","interval":"1h"},"values":[[]]})",
       "invalid length 0, expected struct TimeSeriesBar with 6 elements"},
      {R"({"meta":{"symbol":"S","interval":"1h"},"values":[["d",1,2,3,4,5,6]]})", "trailing characters"},
      {R"({"meta":["S","1h","USD","NYSE","XNYS","UTC"],"values":[]})",
       "invalid length 6, expected struct TimeSeriesMeta with 7 elements"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(message_of(td::read_time_series(text)), want) << text;
}

TEST(SymbolSearch, ReadsHits) {
  // The reader returns the list under "data" directly, without its envelope. The same symbol on
  // two exchanges is not a duplicate: both hits stay, in the order of the answer.
  auto hits = td::read_symbol_search_resp(R"({"data":[
      {"symbol":"AAPL","instrument_name":"Apple Inc","currency":null,"x":{"y":1}},
      {"symbol":"AAPL","exchange":"BMV"},
      ["AAPL.MX","Apple",null,null,null,"Common Stock","Mexico","MXN"]],"status":"ok"})");
  ASSERT_TRUE(hits) << hits.error().to_string();
  ASSERT_EQ(hits->size(), 3u);
  EXPECT_EQ((*hits)[0].instrument_name, "Apple Inc");
  EXPECT_FALSE((*hits)[0].currency);
  EXPECT_EQ((*hits)[1].exchange, "BMV");
  EXPECT_EQ((*hits)[2].country, "Mexico");

  // An empty list is a successful search with no hits, unlike a null or missing "data". Only the
  // symbol is required in an object, but an array hit needs its 8 positions, so seven elements
  // fail at length 7.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"data":[]})", "ok"},
      {R"({"data":[{"symbol":"A"},{"instrument_name":"B"}]})", "missing field `symbol`"},
      {R"({"data":[{"symbol":null}]})", "invalid type: null, expected a string"},
      {R"({"data":[{"symbol":"A","exchange":1}]})", "invalid type: integer `1`, expected a string"},
      {R"({"data":[{"symbol":"A","country":null,"country":"US"}]})", "duplicate field `country`"},
      {R"({"data":null})", "invalid type: null, expected a sequence"},
      {R"({"data":[null]})", "invalid type: null, expected struct SymbolSearchResult"},
      {R"({"data":[["A",null,null,null,null,null,null]]})",
       "invalid length 7, expected struct SymbolSearchResult with 8 elements"},
      {R"({"status":"ok"})", "missing field `data`"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(message_of(td::read_symbol_search_resp(text)), want) << text;
}

TEST(MarketMovers, ReadsRows) {
  // An object as percent_change leaves that number empty and does not fail the row. The array row
  // ends after position 4, the datetime, because the six positions behind it are loose numbers.
  auto m = td::read_market_movers_resp(R"({"values":[
      {"symbol":"NVDA","name":"NVIDIA","last":"495.22","volume":"1234.5","change":null,"percent_change":{},"x":[1]},
      {"symbol":"NVDA","volume":100},
      ["AMD","AMD Inc",null,null,"2024-01-05 16:00:00"]],"status":"ok"})");
  ASSERT_TRUE(m) << m.error().to_string();
  ASSERT_EQ(m->values.size(), 3u);
  EXPECT_EQ(m->values[0].last, 495.22);
  EXPECT_EQ(m->values[0].volume, 1234.5);
  EXPECT_FALSE(m->values[0].change);
  EXPECT_FALSE(m->values[0].percent_change);
  EXPECT_EQ(m->values[1].volume, 100.0);
  EXPECT_EQ(m->values[2].datetime, "2024-01-05 16:00:00");
  EXPECT_FALSE(m->values[2].last);

  // Four elements fail since position 4 must be present, and twelve fail as trailing characters
  // since a row has 11 positions. A repeated "values" is refused even when both lists are empty.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"values":null})", "invalid type: null, expected a sequence"},
      {R"({"status":"ok"})", "missing field `values`"},
      {R"({"values":[{"name":"A"}]})", "missing field `symbol`"},
      {R"({"values":[{"symbol":"A","name":5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"values":[{"symbol":"A","change":1,"change":2}]})", "duplicate field `change`"},
      {R"({"values":[["A",null,null,null]]})", "invalid length 4, expected struct MoverRow with 11 elements"},
      {R"({"values":[["A",null,null,null,null,1,2,3,4,5,6,7]]})", "trailing characters"},
      {R"({"values":[],"values":[]})", "duplicate field `values`"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(message_of(td::read_market_movers_resp(text)), want) << text;
}

}  // namespace
