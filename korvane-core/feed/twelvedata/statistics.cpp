#include "korvane-core/feed/twelvedata/statistics.h"

namespace korvane::twelvedata {
namespace {

template <size_t N>
std::optional<size_t> index_of(const std::array<std::string_view, N>& keys, std::string_view key) {
  const size_t i = field_index(keys, key);
  if (i == N) return std::nullopt;
  return i;
}

template <class T>
std::expected<std::optional<T>, JsonError> statistics_read_opt(const JsonValue& v, JsonSource src) {
  return kit::decode<std::optional<T>>(v, src);
}

}  // namespace

std::optional<size_t> statistics_field_index(std::string_view k) { return index_of(kStatisticsKeys, k); }
std::optional<size_t> valuation_field_index(std::string_view k) { return index_of(kValuationKeys, k); }
std::optional<size_t> financials_field_index(std::string_view k) { return index_of(kFinancialsKeys, k); }
std::optional<size_t> stock_statistics_field_index(std::string_view k) { return index_of(kStockStatisticsKeys, k); }
std::optional<size_t> price_summary_field_index(std::string_view k) { return index_of(kPriceSummaryKeys, k); }
std::optional<size_t> dividends_and_splits_field_index(std::string_view k) {
  return index_of(kDividendsAndSplitsKeys, k);
}

std::expected<ValuationsMetrics, JsonError> json_decode(std::type_identity<ValuationsMetrics>, const JsonValue& v,
                                                        JsonSource src) {
  using V = ValuationsMetrics;
  return read_figure_record<V>(
      v, src, "ValuationsMetrics", kValuationKeys,
      {&V::market_capitalization, &V::enterprise_value, &V::trailing_pe, &V::forward_pe, &V::peg_ratio,
       &V::price_to_sales_ttm, &V::price_to_book_mrq, &V::enterprise_to_revenue, &V::enterprise_to_ebitda});
}

std::expected<Financials, JsonError> json_decode(std::type_identity<Financials>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "Financials", kFinancialsKeys.size());
  Financials f;
  f.fiscal_year_ends = trailing_text(r, "fiscal_year_ends");
  f.most_recent_quarter = trailing_text(r, "most_recent_quarter");
  f.gross_margin = raw(r, "gross_margin");
  f.profit_margin = raw(r, "profit_margin");
  f.operating_margin = raw(r, "operating_margin");
  f.return_on_assets_ttm = raw(r, "return_on_assets_ttm");
  f.return_on_equity_ttm = raw(r, "return_on_equity_ttm");
  f.revenue_ttm = raw(r, "revenue_ttm");
  f.revenue_per_share_ttm = raw(r, "revenue_per_share_ttm");
  f.gross_profit_ttm = raw(r, "gross_profit_ttm");
  f.ebitda = raw(r, "ebitda");
  f.net_income_to_common_ttm = raw(r, "net_income_to_common_ttm");
  f.diluted_eps_ttm = raw(r, "diluted_eps_ttm");
  // The vendor nests the trailing-twelve-month figures under "income_statement"; a flat
  // figure, where a body has one, wins.
  if (!r.array_form()) {
    if (const JsonValue* income = r.peek("income_statement"); income && income->is_object()) {
      auto fill = [&](Figure& figure, std::string_view key) {
        if (figure) return;
        if (const JsonValue* x = income->find(key))
          if (auto value = kit::raw_field(*x, src)) figure = *value;
      };
      fill(f.revenue_ttm, "revenue_ttm");
      fill(f.revenue_per_share_ttm, "revenue_per_share_ttm");
      fill(f.gross_profit_ttm, "gross_profit_ttm");
      fill(f.ebitda, "ebitda");
      fill(f.net_income_to_common_ttm, "net_income_to_common_ttm");
      fill(f.diluted_eps_ttm, "diluted_eps_ttm");
    }
  }
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return f;
}

std::expected<StockStatistics, JsonError> json_decode(std::type_identity<StockStatistics>, const JsonValue& v,
                                                      JsonSource src) {
  using S = StockStatistics;
  return read_figure_record<S>(v, src, "StockStatistics", kStockStatisticsKeys,
                               {&S::shares_outstanding, &S::float_shares, &S::avg_10_volume, &S::avg_90_volume,
                                &S::shares_short, &S::short_ratio, &S::short_percent_of_shares_outstanding,
                                &S::percent_held_by_insiders, &S::percent_held_by_institutions});
}

std::expected<StockPriceSummary, JsonError> json_decode(std::type_identity<StockPriceSummary>, const JsonValue& v,
                                                        JsonSource src) {
  using P = StockPriceSummary;
  return read_figure_record<P>(v, src, "StockPriceSummary", kPriceSummaryKeys,
                               {&P::fifty_two_week_high, &P::fifty_two_week_low, &P::fifty_two_week_change,
                                &P::day_50_ma, &P::day_200_ma, &P::beta});
}

std::expected<DividendsAndSplits, JsonError> json_decode(std::type_identity<DividendsAndSplits>, const JsonValue& v,
                                                         JsonSource src) {
  // The array form must hold all nine values.
  kit::RecordReader r(v, src, "DividendsAndSplits", kDividendsAndSplitsKeys.size());
  DividendsAndSplits d;
  d.forward_annual_dividend_rate = raw_in_array(r, "forward_annual_dividend_rate");
  d.forward_annual_dividend_yield = raw_in_array(r, "forward_annual_dividend_yield");
  d.trailing_annual_dividend_rate = raw_in_array(r, "trailing_annual_dividend_rate");
  d.trailing_annual_dividend_yield = raw_in_array(r, "trailing_annual_dividend_yield");
  d.payout_ratio = raw_in_array(r, "payout_ratio");
  d.dividend_date = text(r, "dividend_date");
  d.ex_dividend_date = text(r, "ex_dividend_date");
  d.last_split_factor = text(r, "last_split_factor");
  d.last_split_date = text(r, "last_split_date");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return d;
}

std::expected<Statistics, JsonError> json_decode(std::type_identity<Statistics>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "Statistics", kStatisticsKeys.size());
  Statistics s;
  s.valuations_metrics = r.optional_field<ValuationsMetrics>("valuations_metrics");
  s.financials = r.optional_field<Financials>("financials");
  s.stock_statistics = r.optional_field<StockStatistics>("stock_statistics");
  s.stock_price_summary = r.optional_field<StockPriceSummary>("stock_price_summary");
  s.dividends_and_splits = r.optional_field<DividendsAndSplits>("dividends_and_splits");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return s;
}

std::expected<StatisticsResp, JsonError> json_decode(std::type_identity<StatisticsResp>, const JsonValue& v,
                                                     JsonSource src) {
  kit::RecordReader r(v, src, "StatisticsResp", 1);
  StatisticsResp resp;
  resp.statistics = r.optional_field<Statistics>("statistics");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return resp;
}

std::expected<std::optional<Statistics>, JsonError> read_statistics(const JsonValue& v) {
  return statistics_read_opt<Statistics>(v, JsonSource::Tree);
}
std::expected<std::optional<Statistics>, JsonError> read_statistics_text(const JsonValue& v) {
  return statistics_read_opt<Statistics>(v, JsonSource::Text);
}
std::expected<std::optional<ValuationsMetrics>, JsonError> read_valuations_metrics(const JsonValue& v) {
  return statistics_read_opt<ValuationsMetrics>(v, JsonSource::Tree);
}
std::expected<std::optional<ValuationsMetrics>, JsonError> read_valuations_metrics_text(const JsonValue& v) {
  return statistics_read_opt<ValuationsMetrics>(v, JsonSource::Text);
}
std::expected<std::optional<Financials>, JsonError> read_financials(const JsonValue& v) {
  return statistics_read_opt<Financials>(v, JsonSource::Tree);
}
std::expected<std::optional<Financials>, JsonError> read_financials_text(const JsonValue& v) {
  return statistics_read_opt<Financials>(v, JsonSource::Text);
}
std::expected<std::optional<StockStatistics>, JsonError> read_stock_statistics(const JsonValue& v) {
  return statistics_read_opt<StockStatistics>(v, JsonSource::Tree);
}
std::expected<std::optional<StockStatistics>, JsonError> read_stock_statistics_text(const JsonValue& v) {
  return statistics_read_opt<StockStatistics>(v, JsonSource::Text);
}
std::expected<std::optional<StockPriceSummary>, JsonError> read_stock_price_summary(const JsonValue& v) {
  return statistics_read_opt<StockPriceSummary>(v, JsonSource::Tree);
}
std::expected<std::optional<StockPriceSummary>, JsonError> read_stock_price_summary_text(const JsonValue& v) {
  return statistics_read_opt<StockPriceSummary>(v, JsonSource::Text);
}
std::expected<std::optional<DividendsAndSplits>, JsonError> read_dividends_and_splits(const JsonValue& v) {
  return statistics_read_opt<DividendsAndSplits>(v, JsonSource::Tree);
}
std::expected<std::optional<DividendsAndSplits>, JsonError> read_dividends_and_splits_text(const JsonValue& v) {
  return statistics_read_opt<DividendsAndSplits>(v, JsonSource::Text);
}

std::expected<StatisticsResp, JsonError> read_statistics_resp_text(std::string_view body) {
  return kit::read_json_text<StatisticsResp>(body);
}
std::expected<StatisticsResp, JsonError> read_statistics_resp(const JsonValue& v) {
  return kit::decode<StatisticsResp>(v, JsonSource::Tree);
}

}  // namespace korvane::twelvedata
