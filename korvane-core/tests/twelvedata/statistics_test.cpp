/*
 * Checks that a statistics answer gives the same record whether it is read straight from text or
 * from an already parsed JSON tree. The two paths part only on malformed input: text reading
 * reports a line and column and refuses repeated keys, while a tree has neither positions nor
 * repeats left. The remaining cases fix how absent, empty and array-shaped groups are read, and
 * which groups may be cut short.
 */
#include <gtest/gtest.h>

#include "korvane-core/feed/twelvedata/statistics.h"
#include "korvane-core/tests/twelvedata/record_test_util.h"

namespace td = korvane::twelvedata;
using td::test::error_of;
using td::test::parse;

namespace {

// One answer that mixes good figures with ones that must read as empty: "N/A", a boolean, and a
// key that differs only in case. The extra keys and the nested objects must not make the read
// fail.
constexpr std::string_view kBody = R"({
  "meta": {"symbol": "AAPL", "name": "Apple Inc"},
  "statistics": {
    "valuations_metrics": {"market_capitalization": 2.8e12, "trailing_pe": "23.5", "forward_pe": "N/A",
                           "peg_ratio": true, "Trailing_PE": 1},
    "financials": {"fiscal_year_ends": "2023-09-30", "gross_margin": 0.44,
                   "income_statement": {"revenue_ttm": 1}, "currency": {"x": []}},
    "stock_statistics": null,
    "stock_price_summary": {"beta": "1.29"},
    "dividends_and_splits": {"dividend_date": "2023-11-16", "last_split_factor": "4:1", "payout_ratio": "0.15"}
  },
  "status": "ok"
})";

TEST(Statistics, ReadsTheAnswerFromTextAndFromATreeAlike) {
  auto resp = td::read_statistics_resp_text(kBody);
  ASSERT_TRUE(resp) << resp.error().to_string();
  const td::Statistics& s = *resp->statistics;
  EXPECT_EQ(s.valuations_metrics->market_capitalization, 2.8e12);
  EXPECT_EQ(s.valuations_metrics->trailing_pe, 23.5);
  // Text that is no number and the value true both leave the figure empty, and the figures around
  // them still read.
  EXPECT_FALSE(s.valuations_metrics->forward_pe);
  EXPECT_FALSE(s.valuations_metrics->peg_ratio);
  EXPECT_EQ(s.financials->fiscal_year_ends, "2023-09-30");
  EXPECT_EQ(s.financials->revenue_ttm, 1.0);  // nested under "income_statement", as the vendor sends it
  EXPECT_FALSE(s.stock_statistics);
  EXPECT_EQ(s.stock_price_summary->beta, 1.29);
  // The split factor is kept as text, so "4:1" survives as written, while payout_ratio beside it
  // is turned from text into a number.
  EXPECT_EQ(s.dividends_and_splits->last_split_factor, "4:1");
  EXPECT_EQ(s.dividends_and_splits->payout_ratio, 0.15);

  // Comparing whole records means that a field added to one reader and forgotten in the other
  // fails here, provided kBody carries it.
  auto tree = td::read_statistics_resp(parse(kBody));
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree, *resp);
}

// The trailing figures sit in an inner income_statement object but land in the same record as
// gross_margin, which stands outside it. Text and numbers are mixed on purpose, since either form
// must read.
TEST(Statistics, TrailingTwelveMonthFiguresNestedOrFlat) {
  auto nested = td::read_statistics_resp_text(R"({"statistics":{"financials":{"gross_margin":0.4,
    "income_statement":{"revenue_ttm":"383285000000","revenue_per_share_ttm":24.34,"quarterly_revenue_growth":-0.01,
      "gross_profit_ttm":169148000000,"ebitda":"125820000000","net_income_to_common_ttm":96995000000,
      "diluted_eps_ttm":"6.13","quarterly_earnings_growth_yoy":0.1}}}})");
  ASSERT_TRUE(nested) << nested.error().to_string();
  const auto& f = *nested->statistics->financials;
  EXPECT_EQ(f.revenue_ttm, 383285000000.0);
  EXPECT_EQ(f.revenue_per_share_ttm, 24.34);
  EXPECT_EQ(f.gross_profit_ttm, 169148000000.0);
  EXPECT_EQ(f.ebitda, 125820000000.0);
  EXPECT_EQ(f.net_income_to_common_ttm, 96995000000.0);
  EXPECT_EQ(f.diluted_eps_ttm, 6.13);
  EXPECT_EQ(f.gross_margin, 0.4);

  // The flat form still reads, and a flat figure wins over a nested one; a tree reads alike.
  const std::string_view both =
      R"({"statistics":{"financials":{"diluted_eps_ttm":5,"income_statement":{"diluted_eps_ttm":6,"ebitda":"N/A"}}}})";
  auto flat = td::read_statistics_resp_text(both);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->statistics->financials->diluted_eps_ttm, 5.0);
  // An "N/A" inside the nested object leaves the figure empty, just as it does in the flat place.
  EXPECT_FALSE(flat->statistics->financials->ebitda);
  EXPECT_EQ(*td::read_statistics_resp(parse(both)), *flat);
}

// A missing group and a null one are both absent; {} and an array of five nulls both give a
// present but default Statistics.
TEST(Statistics, AbsentAndEmptyGroups) {
  EXPECT_FALSE(td::read_statistics_resp_text(R"({"meta":{}})")->statistics);
  EXPECT_FALSE(td::read_statistics_resp_text(R"({"statistics":null})")->statistics);
  EXPECT_EQ(*td::read_statistics_resp_text(R"({"statistics":{}})")->statistics, td::Statistics{});
  EXPECT_EQ(*td::read_statistics_resp_text(R"({"statistics":[null,null,null,null,null]})")->statistics,
            td::Statistics{});
  auto v = td::read_statistics_resp_text(R"({"statistics":{"valuations_metrics":{}}})");
  EXPECT_EQ(*v->statistics->valuations_metrics, td::ValuationsMetrics{});
  // Financials may stop early in array form: three elements set the first three fields, and the
  // later ones, such as diluted_eps_ttm, stay empty.
  auto f = td::read_statistics_resp_text(R"({"statistics":{"financials":["Sep","Q3",0.4]}})");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->statistics->financials->most_recent_quarter, "Q3");
  EXPECT_EQ(f->statistics->financials->gross_margin, 0.4);
  EXPECT_FALSE(f->statistics->financials->diluted_eps_ttm);
  // This group needs all nine elements. Position decides the field: the fifth is payout_ratio and
  // the seventh ex_dividend_date.
  auto d = td::read_statistics_resp_text(R"({"statistics":{"dividends_and_splits":[1,2,3,4,5,null,"a","b",null]}})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->statistics->dividends_and_splits->payout_ratio, 5.0);
  EXPECT_EQ(d->statistics->dividends_and_splits->ex_dividend_date, "a");
}

// Too few and too many elements fail differently on text. Four nulls are reported at the closing
// bracket with the expected 5, while a sixth null is trailing characters at its first letter,
// column 41. Eight of nine elements are still too few for dividends_and_splits.
TEST(Statistics, RefusesWrongShapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"statistics":{"dividends_and_splits":{"dividend_date":5}}})",
       "invalid type: integer `5`, expected a string at line 1 column 56"},
      {R"({"statistics":{"stock_price_summary":{"beta":1,"beta":2}}})", "duplicate field `beta` at line 1 column 53"},
      {R"({"statistics":"x"})", R"(invalid type: string "x", expected struct Statistics at line 1 column 17)"},
      {R"({"statistics":[null,null,null,null]})",
       "invalid length 4, expected struct Statistics with 5 elements at line 1 column 35"},
      {R"({"statistics":[null,null,null,null,null,null]})", "trailing characters at line 1 column 41"},
      {R"({"statistics":{"dividends_and_splits":[1,2,3,4,5,null,null,null]}})",
       "invalid length 8, expected struct DividendsAndSplits with 9 elements at line 1 column 64"},
      {R"({"statistics":{"dividends_and_splits":[1,2]}})",
       "invalid length 2, expected struct DividendsAndSplits with 9 elements at line 1 column 43"},
      {R"([])", "invalid length 0, expected struct StatisticsResp with 1 element at line 1 column 2"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(error_of(td::read_statistics_resp_text, text), want) << text;

  // A tree keeps the last of a repeated key, so the same answer reads there.
  auto tree = td::read_statistics_resp(parse(R"({"statistics":{"stock_price_summary":{"beta":1,"beta":2}}})"));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->statistics->stock_price_summary->beta, 2.0);
  // With the whole array at hand the tree reader knows its length, so six elements are reported as
  // a length, and without a line or column.
  EXPECT_EQ(td::read_statistics_resp(parse(R"({"statistics":[null,null,null,null,null,null]})")).error().to_string(),
            "invalid length 6, expected fewer elements in array");
}

}  // namespace
