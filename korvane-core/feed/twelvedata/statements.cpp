#include "korvane-core/feed/twelvedata/statements.h"

namespace korvane::twelvedata {
namespace {

template <class T>
std::expected<std::optional<T>, JsonError> read_opt(const JsonValue& v, JsonSource src) {
  return kit::decode<std::optional<T>>(v, src);
}

template <class Resp, class Rows>
std::expected<Resp, JsonError> read_statement_resp(const JsonValue& v, JsonSource src, std::string_view name,
                                                   std::string_view rows_key, Rows Resp::*rows) {
  kit::RecordReader r(v, src, name, 2);
  Resp resp;
  resp.meta = r.optional_field<StatementMeta>("meta");
  resp.*rows = r.field<Rows>(rows_key);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return resp;
}

}  // namespace

std::expected<Text, JsonError> decode_wire_text(const JsonValue& v, JsonSource src) {
  // The quarter form of Wire, kept as the plain decimal text of an integer.
  auto t = kit::decode_wire_number(v, src);
  if (t && *t && v.is_integer()) (*t)->erase(0, 1);
  return t;
}

std::expected<StatementMeta, JsonError> json_decode(std::type_identity<StatementMeta>, const JsonValue& v,
                                                    JsonSource src) {
  kit::RecordReader r(v, src, "StatementMeta", 5);
  StatementMeta m;
  m.symbol = text(r, "symbol");
  m.name = text(r, "name");
  m.currency = text(r, "currency");
  m.exchange = text(r, "exchange");
  m.period = text(r, "period");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

// ---- income statement ----

std::expected<OperatingExpense, JsonError> json_decode(std::type_identity<OperatingExpense>, const JsonValue& v,
                                                       JsonSource src) {
  using O = OperatingExpense;
  return read_figure_record<O, 3>(
      v, src, "OperatingExpense",
      {"research_and_development", "selling_general_and_administrative", "other_operating_expenses"},
      {&O::research_and_development, &O::selling_general_and_administrative, &O::other_operating_expenses});
}

std::expected<NonOperatingInterest, JsonError> json_decode(std::type_identity<NonOperatingInterest>, const JsonValue& v,
                                                           JsonSource src) {
  using N = NonOperatingInterest;
  return read_figure_record<N, 2>(v, src, "NonOperatingInterest", {"income", "expense"}, {&N::income, &N::expense});
}

std::expected<IncomeStatementRow, JsonError> json_decode(std::type_identity<IncomeStatementRow>, const JsonValue& v,
                                                         JsonSource src) {
  kit::RecordReader r(v, src, "IncomeStatementRow", 20);
  IncomeStatementRow row;
  row.fiscal_date = text(r, "fiscal_date");
  row.sales = raw(r, "sales");
  row.cost_of_goods = raw(r, "cost_of_goods");
  row.gross_profit = raw(r, "gross_profit");
  row.operating_expense = nested<OperatingExpense>(r, "operating_expense");
  row.operating_income = raw(r, "operating_income");
  row.non_operating_interest = nested<NonOperatingInterest>(r, "non_operating_interest");
  row.other_income_expense = raw(r, "other_income_expense");
  row.pretax_income = raw(r, "pretax_income");
  row.income_tax = raw(r, "income_tax");
  row.net_income = raw(r, "net_income");
  row.eps_basic = raw(r, "eps_basic");
  row.eps_diluted = raw(r, "eps_diluted");
  row.basic_shares_outstanding = raw(r, "basic_shares_outstanding");
  row.diluted_shares_outstanding = raw(r, "diluted_shares_outstanding");
  row.ebit = raw(r, "ebit");
  row.ebitda = raw(r, "ebitda");
  row.net_income_continuous_operations = raw(r, "net_income_continuous_operations");
  row.minority_interests = raw(r, "minority_interests");
  row.preferred_stock_dividends = raw(r, "preferred_stock_dividends");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return row;
}

std::expected<IncomeStatementResp, JsonError> json_decode(std::type_identity<IncomeStatementResp>, const JsonValue& v,
                                                          JsonSource src) {
  return read_statement_resp(v, src, "IncomeStatementResp", "income_statement", &IncomeStatementResp::income_statement);
}

// ---- balance sheet ----

std::expected<CurrentAssets, JsonError> json_decode(std::type_identity<CurrentAssets>, const JsonValue& v,
                                                    JsonSource src) {
  using C = CurrentAssets;
  return read_figure_record<C, 13>(
      v, src, "CurrentAssets",
      {"cash", "cash_equivalents", "cash_and_cash_equivalents", "other_short_term_investments", "accounts_receivable",
       "other_receivables", "inventory", "prepaid_assets", "restricted_cash", "assets_held_for_sale", "hedging_assets",
       "other_current_assets", "total_current_assets"},
      {&C::cash, &C::cash_equivalents, &C::cash_and_cash_equivalents, &C::other_short_term_investments,
       &C::accounts_receivable, &C::other_receivables, &C::inventory, &C::prepaid_assets, &C::restricted_cash,
       &C::assets_held_for_sale, &C::hedging_assets, &C::other_current_assets, &C::total_current_assets});
}

std::expected<NonCurrentAssets, JsonError> json_decode(std::type_identity<NonCurrentAssets>, const JsonValue& v,
                                                       JsonSource src) {
  using N = NonCurrentAssets;
  return read_figure_record<N, 12>(
      v, src, "NonCurrentAssets",
      {"properties", "land_and_improvements", "machinery_furniture_equipment", "leases", "accumulated_depreciation",
       "goodwill", "investment_properties", "financial_assets", "intangible_assets", "investments_and_advances",
       "other_non_current_assets", "total_non_current_assets"},
      {&N::properties, &N::land_and_improvements, &N::machinery_furniture_equipment, &N::leases,
       &N::accumulated_depreciation, &N::goodwill, &N::investment_properties, &N::financial_assets,
       &N::intangible_assets, &N::investments_and_advances, &N::other_non_current_assets,
       &N::total_non_current_assets});
}

std::expected<Assets, JsonError> json_decode(std::type_identity<Assets>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "Assets", 3);
  Assets a;
  a.current_assets = nested<CurrentAssets>(r, "current_assets");
  a.non_current_assets = nested<NonCurrentAssets>(r, "non_current_assets");
  a.total_assets = raw(r, "total_assets");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return a;
}

std::expected<CurrentLiabilities, JsonError> json_decode(std::type_identity<CurrentLiabilities>, const JsonValue& v,
                                                         JsonSource src) {
  using C = CurrentLiabilities;
  return read_figure_record<C, 8>(
      v, src, "CurrentLiabilities",
      {"accounts_payable", "accrued_expenses", "short_term_debt", "deferred_revenue", "tax_payable", "pensions",
       "other_current_liabilities", "total_current_liabilities"},
      {&C::accounts_payable, &C::accrued_expenses, &C::short_term_debt, &C::deferred_revenue, &C::tax_payable,
       &C::pensions, &C::other_current_liabilities, &C::total_current_liabilities});
}

std::expected<NonCurrentLiabilities, JsonError> json_decode(std::type_identity<NonCurrentLiabilities>,
                                                            const JsonValue& v, JsonSource src) {
  using N = NonCurrentLiabilities;
  return read_figure_record<N, 7>(
      v, src, "NonCurrentLiabilities",
      {"long_term_provisions", "long_term_debt", "provision_for_risks_and_charges", "deferred_liabilities",
       "derivative_product_liabilities", "other_non_current_liabilities", "total_non_current_liabilities"},
      {&N::long_term_provisions, &N::long_term_debt, &N::provision_for_risks_and_charges, &N::deferred_liabilities,
       &N::derivative_product_liabilities, &N::other_non_current_liabilities, &N::total_non_current_liabilities});
}

std::expected<Liabilities, JsonError> json_decode(std::type_identity<Liabilities>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "Liabilities", 3);
  Liabilities l;
  l.current_liabilities = nested<CurrentLiabilities>(r, "current_liabilities");
  l.non_current_liabilities = nested<NonCurrentLiabilities>(r, "non_current_liabilities");
  l.total_liabilities = raw(r, "total_liabilities");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return l;
}

std::expected<ShareholdersEquity, JsonError> json_decode(std::type_identity<ShareholdersEquity>, const JsonValue& v,
                                                         JsonSource src) {
  using S = ShareholdersEquity;
  return read_figure_record<S, 7>(
      v, src, "ShareholdersEquity",
      {"common_stock", "retained_earnings", "other_shareholders_equity", "total_shareholders_equity",
       "additional_paid_in_capital", "treasury_stock", "minority_interest"},
      {&S::common_stock, &S::retained_earnings, &S::other_shareholders_equity, &S::total_shareholders_equity,
       &S::additional_paid_in_capital, &S::treasury_stock, &S::minority_interest});
}

std::expected<BalanceSheetRow, JsonError> json_decode(std::type_identity<BalanceSheetRow>, const JsonValue& v,
                                                      JsonSource src) {
  kit::RecordReader r(v, src, "BalanceSheetRow", 4);
  BalanceSheetRow row;
  row.fiscal_date = text(r, "fiscal_date");
  row.assets = nested<Assets>(r, "assets");
  row.liabilities = nested<Liabilities>(r, "liabilities");
  row.shareholders_equity = nested<ShareholdersEquity>(r, "shareholders_equity");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return row;
}

std::expected<BalanceSheetResp, JsonError> json_decode(std::type_identity<BalanceSheetResp>, const JsonValue& v,
                                                       JsonSource src) {
  return read_statement_resp(v, src, "BalanceSheetResp", "balance_sheet", &BalanceSheetResp::balance_sheet);
}

// ---- cash flow ----

std::expected<OperatingActivities, JsonError> json_decode(std::type_identity<OperatingActivities>, const JsonValue& v,
                                                          JsonSource src) {
  using O = OperatingActivities;
  return read_figure_record<O, 9>(
      v, src, "OperatingActivities",
      {"net_income", "depreciation", "deferred_taxes", "stock_based_compensation", "other_non_cash_items",
       "accounts_receivable", "accounts_payable", "other_assets_liabilities", "operating_cash_flow"},
      {&O::net_income, &O::depreciation, &O::deferred_taxes, &O::stock_based_compensation, &O::other_non_cash_items,
       &O::accounts_receivable, &O::accounts_payable, &O::other_assets_liabilities, &O::operating_cash_flow});
}

std::expected<InvestingActivities, JsonError> json_decode(std::type_identity<InvestingActivities>, const JsonValue& v,
                                                          JsonSource src) {
  using I = InvestingActivities;
  return read_figure_record<I, 7>(
      v, src, "InvestingActivities",
      {"capital_expenditures", "net_intangibles", "net_acquisitions", "purchase_of_investments", "sale_of_investments",
       "other_investing_activity", "investing_cash_flow"},
      {&I::capital_expenditures, &I::net_intangibles, &I::net_acquisitions, &I::purchase_of_investments,
       &I::sale_of_investments, &I::other_investing_activity, &I::investing_cash_flow});
}

std::expected<FinancingActivities, JsonError> json_decode(std::type_identity<FinancingActivities>, const JsonValue& v,
                                                          JsonSource src) {
  using F = FinancingActivities;
  return read_figure_record<F, 8>(
      v, src, "FinancingActivities",
      {"long_term_debt_issuance", "long_term_debt_payments", "short_term_debt_issuance", "common_stock_issuance",
       "common_stock_repurchase", "common_dividends", "other_financing_charges", "financing_cash_flow"},
      {&F::long_term_debt_issuance, &F::long_term_debt_payments, &F::short_term_debt_issuance,
       &F::common_stock_issuance, &F::common_stock_repurchase, &F::common_dividends, &F::other_financing_charges,
       &F::financing_cash_flow});
}

std::expected<CashFlowRow, JsonError> json_decode(std::type_identity<CashFlowRow>, const JsonValue& v, JsonSource src) {
  kit::RecordReader r(v, src, "CashFlowRow", 9);
  CashFlowRow row;
  row.fiscal_date = text(r, "fiscal_date");
  row.quarter = r.field_with_or("quarter", Text{}, decode_wire_text);
  row.operating_activities = nested<OperatingActivities>(r, "operating_activities");
  row.investing_activities = nested<InvestingActivities>(r, "investing_activities");
  row.financing_activities = nested<FinancingActivities>(r, "financing_activities");
  row.end_cash_position = raw(r, "end_cash_position");
  row.income_tax_paid = raw(r, "income_tax_paid");
  row.interest_paid = raw(r, "interest_paid");
  row.free_cash_flow = raw(r, "free_cash_flow");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return row;
}

std::expected<CashFlowResp, JsonError> json_decode(std::type_identity<CashFlowResp>, const JsonValue& v,
                                                   JsonSource src) {
  return read_statement_resp(v, src, "CashFlowResp", "cash_flow", &CashFlowResp::cash_flow);
}

// ---- named readers ----

std::expected<std::optional<StatementMeta>, JsonError> read_statement_meta(const JsonValue& v, JsonSource src) {
  return read_opt<StatementMeta>(v, src);
}
std::expected<std::optional<OperatingExpense>, JsonError> read_operating_expense(const JsonValue& v, JsonSource src) {
  return read_opt<OperatingExpense>(v, src);
}
std::expected<std::optional<NonOperatingInterest>, JsonError> read_non_operating_interest(const JsonValue& v,
                                                                                          JsonSource src) {
  return read_opt<NonOperatingInterest>(v, src);
}
std::expected<std::optional<Assets>, JsonError> read_assets(const JsonValue& v, JsonSource src) {
  return read_opt<Assets>(v, src);
}
std::expected<std::optional<CurrentAssets>, JsonError> read_current_assets(const JsonValue& v, JsonSource src) {
  return read_opt<CurrentAssets>(v, src);
}
std::expected<std::optional<NonCurrentAssets>, JsonError> read_non_current_assets(const JsonValue& v, JsonSource src) {
  return read_opt<NonCurrentAssets>(v, src);
}
std::expected<std::optional<Liabilities>, JsonError> read_liabilities(const JsonValue& v, JsonSource src) {
  return read_opt<Liabilities>(v, src);
}
std::expected<std::optional<CurrentLiabilities>, JsonError> read_current_liabilities(const JsonValue& v,
                                                                                     JsonSource src) {
  return read_opt<CurrentLiabilities>(v, src);
}
std::expected<std::optional<NonCurrentLiabilities>, JsonError> read_non_current_liabilities(const JsonValue& v,
                                                                                            JsonSource src) {
  return read_opt<NonCurrentLiabilities>(v, src);
}
std::expected<std::optional<ShareholdersEquity>, JsonError> read_shareholders_equity(const JsonValue& v,
                                                                                     JsonSource src) {
  return read_opt<ShareholdersEquity>(v, src);
}
std::expected<std::optional<OperatingActivities>, JsonError> read_operating_activities(const JsonValue& v,
                                                                                       JsonSource src) {
  return read_opt<OperatingActivities>(v, src);
}
std::expected<std::optional<InvestingActivities>, JsonError> read_investing_activities(const JsonValue& v,
                                                                                       JsonSource src) {
  return read_opt<InvestingActivities>(v, src);
}
std::expected<std::optional<FinancingActivities>, JsonError> read_financing_activities(const JsonValue& v,
                                                                                       JsonSource src) {
  return read_opt<FinancingActivities>(v, src);
}

std::expected<std::vector<IncomeStatementRow>, JsonError> read_income_statement_rows(const JsonValue& v,
                                                                                     JsonSource src) {
  return kit::decode<std::vector<IncomeStatementRow>>(v, src);
}
std::expected<std::vector<BalanceSheetRow>, JsonError> read_balance_sheet_rows(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<BalanceSheetRow>>(v, src);
}
std::expected<std::vector<CashFlowRow>, JsonError> read_cash_flow_rows(const JsonValue& v, JsonSource src) {
  return kit::decode<std::vector<CashFlowRow>>(v, src);
}

std::expected<IncomeStatementResp, JsonError> read_income_statement_resp(std::string_view body) {
  return kit::read_json_text<IncomeStatementResp>(body);
}
std::expected<BalanceSheetResp, JsonError> read_balance_sheet_resp(std::string_view body) {
  return kit::read_json_text<BalanceSheetResp>(body);
}
std::expected<CashFlowResp, JsonError> read_cash_flow_resp(std::string_view body) {
  return kit::read_json_text<CashFlowResp>(body);
}

}  // namespace korvane::twelvedata
