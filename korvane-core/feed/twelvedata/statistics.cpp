/*
 * Turns a statistics answer into a StatisticsResp, either from body text or from an already parsed
 * tree. Field lists tie the vendor's keys to struct members, and the members of the outer lists
 * have lists of their own, so decoding descends from StatisticsResp through Statistics to the five
 * groups. Most types are read by their list alone, while Financials has a handwritten decoder that
 * also looks into a nested object. Decoders are told by a JsonSource which kind of input they
 * read.
 */
#include "korvane-core/feed/twelvedata/statistics.h"

#include "korvane-core/kit/row_codecs.h"

namespace td = korvane::twelvedata;

KORVANE_ROW_FIELDS(td::ValuationsMetrics, "ValuationsMetrics") {
  using td::RawFigure;
  // The v calls form one comma expression, so the fields are visited left to right in the order
  // written here. Figures are passed with a RawFigure{} argument; text fields go without it.
  v(defaulted("market_capitalization"), row.market_capitalization, RawFigure{}),
      v(defaulted("enterprise_value"), row.enterprise_value, RawFigure{}),
      v(defaulted("trailing_pe"), row.trailing_pe, RawFigure{}),
      v(defaulted("forward_pe"), row.forward_pe, RawFigure{}), v(defaulted("peg_ratio"), row.peg_ratio, RawFigure{}),
      v(defaulted("price_to_sales_ttm"), row.price_to_sales_ttm, RawFigure{}),
      v(defaulted("price_to_book_mrq"), row.price_to_book_mrq, RawFigure{}),
      v(defaulted("enterprise_to_revenue"), row.enterprise_to_revenue, RawFigure{}),
      v(defaulted("enterprise_to_ebitda"), row.enterprise_to_ebitda, RawFigure{});
}
KORVANE_ROW_FIELDS(td::Financials, "Financials") {
  using td::RawFigure;
  // The two text fields come first, followed by five ratios that are read from the flat record
  // alone. The last six figures, from revenue_ttm on, may also be filled from a nested object by
  // json_decode below.
  v(defaulted("fiscal_year_ends"), row.fiscal_year_ends), v(defaulted("most_recent_quarter"), row.most_recent_quarter),
      v(defaulted("gross_margin"), row.gross_margin, RawFigure{}),
      v(defaulted("profit_margin"), row.profit_margin, RawFigure{}),
      v(defaulted("operating_margin"), row.operating_margin, RawFigure{}),
      v(defaulted("return_on_assets_ttm"), row.return_on_assets_ttm, RawFigure{}),
      v(defaulted("return_on_equity_ttm"), row.return_on_equity_ttm, RawFigure{}),
      v(defaulted("revenue_ttm"), row.revenue_ttm, RawFigure{}),
      v(defaulted("revenue_per_share_ttm"), row.revenue_per_share_ttm, RawFigure{}),
      v(defaulted("gross_profit_ttm"), row.gross_profit_ttm, RawFigure{}),
      v(defaulted("ebitda"), row.ebitda, RawFigure{}),
      v(defaulted("net_income_to_common_ttm"), row.net_income_to_common_ttm, RawFigure{}),
      v(defaulted("diluted_eps_ttm"), row.diluted_eps_ttm, RawFigure{});
}
KORVANE_ROW_FIELDS(td::StockStatistics, "StockStatistics") {
  using td::RawFigure;
  v(defaulted("shares_outstanding"), row.shares_outstanding, RawFigure{}),
      v(defaulted("float_shares"), row.float_shares, RawFigure{}),
      v(defaulted("avg_10_volume"), row.avg_10_volume, RawFigure{}),
      v(defaulted("avg_90_volume"), row.avg_90_volume, RawFigure{}),
      v(defaulted("shares_short"), row.shares_short, RawFigure{}),
      v(defaulted("short_ratio"), row.short_ratio, RawFigure{}),
      v(defaulted("short_percent_of_shares_outstanding"), row.short_percent_of_shares_outstanding, RawFigure{}),
      v(defaulted("percent_held_by_insiders"), row.percent_held_by_insiders, RawFigure{}),
      v(defaulted("percent_held_by_institutions"), row.percent_held_by_institutions, RawFigure{});
}
KORVANE_ROW_FIELDS(td::StockPriceSummary, "StockPriceSummary") {
  using td::RawFigure;
  v(defaulted("fifty_two_week_high"), row.fifty_two_week_high, RawFigure{}),
      v(defaulted("fifty_two_week_low"), row.fifty_two_week_low, RawFigure{}),
      v(defaulted("fifty_two_week_change"), row.fifty_two_week_change, RawFigure{}),
      v(defaulted("day_50_ma"), row.day_50_ma, RawFigure{}), v(defaulted("day_200_ma"), row.day_200_ma, RawFigure{}),
      v(defaulted("beta"), row.beta, RawFigure{});
}
// The array form must hold all nine values.
KORVANE_ROW_FIELDS(td::DividendsAndSplits, "DividendsAndSplits") {
  using td::RawFigure;
  // Five figures and four texts make up the nine values. The other four groups mark their fields
  // defaulted; this one uses key_optional for figures and nullable for texts, so a new field here
  // should follow that pattern and changes the count.
  v(key_optional("forward_annual_dividend_rate"), row.forward_annual_dividend_rate, RawFigure{}),
      v(key_optional("forward_annual_dividend_yield"), row.forward_annual_dividend_yield, RawFigure{}),
      v(key_optional("trailing_annual_dividend_rate"), row.trailing_annual_dividend_rate, RawFigure{}),
      v(key_optional("trailing_annual_dividend_yield"), row.trailing_annual_dividend_yield, RawFigure{}),
      v(key_optional("payout_ratio"), row.payout_ratio, RawFigure{}), v(nullable("dividend_date"), row.dividend_date),
      v(nullable("ex_dividend_date"), row.ex_dividend_date), v(nullable("last_split_factor"), row.last_split_factor),
      v(nullable("last_split_date"), row.last_split_date);
}
KORVANE_ROW_FIELDS(td::Statistics, "Statistics") {
  // Each group is nullable on its own, so an answer may carry some groups and lack others.
  v(nullable("valuations_metrics"), row.valuations_metrics), v(nullable("financials"), row.financials),
      v(nullable("stock_statistics"), row.stock_statistics),
      v(nullable("stock_price_summary"), row.stock_price_summary),
      v(nullable("dividends_and_splits"), row.dividends_and_splits);
}
KORVANE_ROW_FIELDS(td::StatisticsResp, "StatisticsResp") { v(nullable("statistics"), row.statistics); }

namespace korvane::twelvedata {

// Financials is left out of these lines on purpose: its json_decode is written by hand below, with
// the signature the header declares, and needs an extra step that a field list cannot express.
KORVANE_TWELVEDATA_READ_BY_LIST(ValuationsMetrics)
KORVANE_TWELVEDATA_READ_BY_LIST(StockStatistics)
KORVANE_TWELVEDATA_READ_BY_LIST(StockPriceSummary)
KORVANE_TWELVEDATA_READ_BY_LIST(DividendsAndSplits)
KORVANE_TWELVEDATA_READ_BY_LIST(Statistics)
KORVANE_TWELVEDATA_READ_BY_LIST(StatisticsResp)

std::expected<Financials, JsonError> json_decode(std::type_identity<Financials>, const JsonValue& v, JsonSource src) {
  // The vendor nests the trailing-twelve-month figures under "income_statement"; a flat
  // figure, where a body has one, wins.
  auto nested_ttm = [src](kit::RecordReader& r, Financials& f) {
    // The array form has no keys, so there is no "income_statement" to look up.
    if (r.array_form()) return;
    // A missing "income_statement", or one that is not an object, leaves the record as it was and
    // is not an error.
    const JsonValue* income = r.peek("income_statement");
    if (!income || !income->is_object()) return;
    auto fill = [&](Figure& figure, std::string_view key) {
      // The flat figure wins through this test, which relies on the listed fields having been read
      // into f before this step runs. With a flat ebitda of 10 and a nested one of 12, the figure
      // stays 10; without the flat one it becomes 12.
      if (figure) return;
      // A nested key that is absent, or whose value raw_field does not yield, leaves the figure
      // empty instead of failing the whole record. Passing src on reads nested values under the
      // same source kind as flat ones.
      if (const JsonValue* x = income->find(key))
        if (auto value = kit::raw_field(*x, src)) figure = *value;
    };
    // These six keys must match the last six figures of the Financials list; a figure added there
    // is not looked up in the nested object until it gets a line here.
    fill(f.revenue_ttm, "revenue_ttm");
    fill(f.revenue_per_share_ttm, "revenue_per_share_ttm");
    fill(f.gross_profit_ttm, "gross_profit_ttm");
    fill(f.ebitda, "ebitda");
    fill(f.net_income_to_common_ttm, "net_income_to_common_ttm");
    fill(f.diluted_eps_ttm, "diluted_eps_ttm");
  };
  // The field list does the main reading, and nested_ttm is handed along as the step that
  // completes the record.
  return kit::read_record<Financials>(v, src, {}, nested_ttm);
}

std::expected<StatisticsResp, JsonError> read_statistics_resp_text(std::string_view body) {
  return kit::read_json_text<StatisticsResp>(body);
}
// The tree has already been parsed, so this skips the text reader and names the source explicitly;
// the decoders below it receive JsonSource::Tree.
std::expected<StatisticsResp, JsonError> read_statistics_resp(const JsonValue& v) {
  return kit::decode<StatisticsResp>(v, JsonSource::Tree);
}

}  // namespace korvane::twelvedata
