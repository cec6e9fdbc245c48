/*
 * Holds the plain value types of a statistics answer and declares the functions that fill them.
 * Statistics gathers five groups as optionals and StatisticsResp wraps it in one more, so absence
 * can be told apart at each level. The json_decode overloads are chosen by a type tag, and the two
 * read functions are the entry points for a whole answer.
 */
#pragma once
// The vendor's key statistics ("/statistics"): five optional groups. Read from the
// answer text (repeated keys refused) or from a parsed value tree handed over by the
// relay (last repeated key wins); both fill the same fields.

#include <expected>
#include <optional>
#include <string_view>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

// The figures can be empty one by one, so a present group does not promise that any given figure
// is there; test a figure before using it.
struct ValuationsMetrics {
  Figure market_capitalization, enterprise_value, trailing_pe, forward_pe, peg_ratio, price_to_sales_ttm,
      price_to_book_mrq, enterprise_to_revenue, enterprise_to_ebitda;
  friend bool operator==(const ValuationsMetrics&, const ValuationsMetrics&) = default;
};

struct Financials {
  Text fiscal_year_ends, most_recent_quarter;
  // The first five figures are taken from the flat record. The other six fall back to the nested
  // "income_statement" object when the flat one is empty.
  Figure gross_margin, profit_margin, operating_margin, return_on_assets_ttm, return_on_equity_ttm, revenue_ttm,
      revenue_per_share_ttm, gross_profit_ttm, ebitda, net_income_to_common_ttm, diluted_eps_ttm;
  friend bool operator==(const Financials&, const Financials&) = default;
};

struct StockStatistics {
  Figure shares_outstanding, float_shares, avg_10_volume, avg_90_volume, shares_short, short_ratio,
      short_percent_of_shares_outstanding, percent_held_by_insiders, percent_held_by_institutions;
  friend bool operator==(const StockStatistics&, const StockStatistics&) = default;
};

struct StockPriceSummary {
  Figure fifty_two_week_high, fifty_two_week_low, fifty_two_week_change, day_50_ma, day_200_ma, beta;
  friend bool operator==(const StockPriceSummary&, const StockPriceSummary&) = default;
};

struct DividendsAndSplits {
  Figure forward_annual_dividend_rate, forward_annual_dividend_yield, trailing_annual_dividend_rate,
      trailing_annual_dividend_yield, payout_ratio;
  // Dates and the split factor are kept as the vendor's text; nothing here parses or checks them.
  Text dividend_date, ex_dividend_date, last_split_factor, last_split_date;
  friend bool operator==(const DividendsAndSplits&, const DividendsAndSplits&) = default;
};

// An empty optional means the group was not given, which differs from a group that is present with
// all its fields empty. The defaulted comparison keeps that difference: the two are unequal, while
// two empty optionals are equal.
struct Statistics {
  std::optional<ValuationsMetrics> valuations_metrics;
  std::optional<Financials> financials;
  std::optional<StockStatistics> stock_statistics;
  std::optional<StockPriceSummary> stock_price_summary;
  std::optional<DividendsAndSplits> dividends_and_splits;
  friend bool operator==(const Statistics&, const Statistics&) = default;
};

struct StatisticsResp {
  std::optional<Statistics> statistics;
  friend bool operator==(const StatisticsResp&, const StatisticsResp&) = default;
};

// The whole answer: from its body text, or from the relay's parsed value.
std::expected<StatisticsResp, JsonError> read_statistics_resp_text(std::string_view body);
std::expected<StatisticsResp, JsonError> read_statistics_resp(const JsonValue& v);

// The std::type_identity argument carries no data. It picks the overload, since functions cannot
// be overloaded on return type alone, and it lets argument-dependent lookup find these functions
// in the namespace of the type being read, so they must stay in this namespace.
std::expected<ValuationsMetrics, JsonError> json_decode(std::type_identity<ValuationsMetrics>, const JsonValue&,
                                                        JsonSource);
// This overload is the one with its own body in the source file, because of the nested figures.
std::expected<Financials, JsonError> json_decode(std::type_identity<Financials>, const JsonValue&, JsonSource);
std::expected<StockStatistics, JsonError> json_decode(std::type_identity<StockStatistics>, const JsonValue&,
                                                      JsonSource);
std::expected<StockPriceSummary, JsonError> json_decode(std::type_identity<StockPriceSummary>, const JsonValue&,
                                                        JsonSource);
std::expected<DividendsAndSplits, JsonError> json_decode(std::type_identity<DividendsAndSplits>, const JsonValue&,
                                                         JsonSource);
std::expected<Statistics, JsonError> json_decode(std::type_identity<Statistics>, const JsonValue&, JsonSource);
std::expected<StatisticsResp, JsonError> json_decode(std::type_identity<StatisticsResp>, const JsonValue&, JsonSource);

}  // namespace korvane::twelvedata
