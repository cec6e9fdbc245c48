/*
 * Declares value structs that are nested the way the JSON is nested, and the functions that fill
 * them. A read function takes a whole body and returns an answer struct with an optional heading
 * and a vector of period rows. Nested groups are std::optional, which keeps an absent group apart
 * from a group whose figures are empty. The json_decode overloads at the end handle one struct
 * each and are told apart by a type tag.
 */
#pragma once
// The vendor's financial statements of one symbol: income statement ("/income_statement"),
// balance sheet ("/balance_sheet") and cash flow ("/cash_flow"), each a heading and one
// row per fiscal period. Read from the answer text; no writer.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "korvane-core/feed/twelvedata/vendor_fields.h"

namespace korvane::twelvedata {

// Heading shared by the three answer structs, so a new member here appears in all of them.
struct StatementMeta {
  Text symbol, name, currency, exchange, period;
  // The defaulted comparison covers members added later without further work. It needs every
  // member type to be comparable, which is why the nested groups below define one too.
  friend bool operator==(const StatementMeta&, const StatementMeta&) = default;
};

// ---- income statement ----

struct OperatingExpense {
  Figure research_and_development, selling_general_and_administrative, other_operating_expenses;
  friend bool operator==(const OperatingExpense&, const OperatingExpense&) = default;
};

struct NonOperatingInterest {
  Figure income, expense;
  friend bool operator==(const NonOperatingInterest&, const NonOperatingInterest&) = default;
};

// One fiscal period. Members keep the order of the field list in the source file, which makes the
// two easy to compare when a field is added.
struct IncomeStatementRow {
  // Text can be absent, so a row may have no date; test it before sorting or keying rows by
  // period.
  Text fiscal_date;
  Figure sales, cost_of_goods, gross_profit;
  // Test this before reading its figures. An engaged group can still hold figures that the answer
  // left out.
  std::optional<OperatingExpense> operating_expense;
  Figure operating_income;
  std::optional<NonOperatingInterest> non_operating_interest;
  Figure other_income_expense, pretax_income, income_tax, net_income, eps_basic, eps_diluted, basic_shares_outstanding,
      diluted_shares_outstanding, ebit, ebitda, net_income_continuous_operations, minority_interests,
      preferred_stock_dividends;
  friend bool operator==(const IncomeStatementRow&, const IncomeStatementRow&) = default;
};

// Has no comparison of its own, unlike its parts; to compare two answers, compare meta and the
// rows separately.
struct IncomeStatementResp {
  std::optional<StatementMeta> meta;
  std::vector<IncomeStatementRow> income_statement;
};

// ---- balance sheet ----

struct CurrentAssets {
  // The combined cash figure and its two parts are separate members, so adding all three would
  // count cash twice.
  Figure cash, cash_equivalents, cash_and_cash_equivalents, other_short_term_investments, accounts_receivable,
      other_receivables, inventory, prepaid_assets, restricted_cash, assets_held_for_sale, hedging_assets,
      other_current_assets, total_current_assets;
  friend bool operator==(const CurrentAssets&, const CurrentAssets&) = default;
};

struct NonCurrentAssets {
  Figure properties, land_and_improvements, machinery_furniture_equipment, leases, accumulated_depreciation, goodwill,
      investment_properties, financial_assets, intangible_assets, investments_and_advances, other_non_current_assets,
      total_non_current_assets;
  friend bool operator==(const NonCurrentAssets&, const NonCurrentAssets&) = default;
};

struct Assets {
  // The group and the total below are filled independently; do not take an empty group to mean
  // that total_assets is empty.
  std::optional<CurrentAssets> current_assets;
  std::optional<NonCurrentAssets> non_current_assets;
  Figure total_assets;
  friend bool operator==(const Assets&, const Assets&) = default;
};

struct CurrentLiabilities {
  Figure accounts_payable, accrued_expenses, short_term_debt, deferred_revenue, tax_payable, pensions,
      other_current_liabilities, total_current_liabilities;
  friend bool operator==(const CurrentLiabilities&, const CurrentLiabilities&) = default;
};

struct NonCurrentLiabilities {
  // Long-term counterpart of CurrentLiabilities. It is a type of its own because the two groups
  // share no member names.
  Figure long_term_provisions, long_term_debt, provision_for_risks_and_charges, deferred_liabilities,
      derivative_product_liabilities, other_non_current_liabilities, total_non_current_liabilities;
  friend bool operator==(const NonCurrentLiabilities&, const NonCurrentLiabilities&) = default;
};

struct Liabilities {
  std::optional<CurrentLiabilities> current_liabilities;
  std::optional<NonCurrentLiabilities> non_current_liabilities;
  Figure total_liabilities;
  friend bool operator==(const Liabilities&, const Liabilities&) = default;
};

struct ShareholdersEquity {
  // Here minority_interest is singular, whereas IncomeStatementRow has minority_interests; they
  // are different members from different statements.
  Figure common_stock, retained_earnings, other_shareholders_equity, total_shareholders_equity,
      additional_paid_in_capital, treasury_stock, minority_interest;
  friend bool operator==(const ShareholdersEquity&, const ShareholdersEquity&) = default;
};

// One fiscal period with up to three parts. Since each part is optional, a row can carry
// liabilities and no assets, so a check that both sides balance must first test that they are
// present.
struct BalanceSheetRow {
  Text fiscal_date;
  std::optional<Assets> assets;
  std::optional<Liabilities> liabilities;
  std::optional<ShareholdersEquity> shareholders_equity;
  friend bool operator==(const BalanceSheetRow&, const BalanceSheetRow&) = default;
};

struct BalanceSheetResp {
  std::optional<StatementMeta> meta;
  std::vector<BalanceSheetRow> balance_sheet;
};

// ---- cash flow ----

struct OperatingActivities {
  // Some names, such as accounts_receivable, also occur in CurrentAssets, but this struct belongs
  // to the cash flow answer and is filled from its own JSON object.
  Figure net_income, depreciation, deferred_taxes, stock_based_compensation, other_non_cash_items, accounts_receivable,
      accounts_payable, other_assets_liabilities, operating_cash_flow;
  friend bool operator==(const OperatingActivities&, const OperatingActivities&) = default;
};

struct InvestingActivities {
  Figure capital_expenditures, net_intangibles, net_acquisitions, purchase_of_investments, sale_of_investments,
      other_investing_activity, investing_cash_flow;
  friend bool operator==(const InvestingActivities&, const InvestingActivities&) = default;
};

struct FinancingActivities {
  // Debt and stock movements are kept as separate figures by direction, and financing_cash_flow is
  // read from the answer, not summed from them.
  Figure long_term_debt_issuance, long_term_debt_payments, short_term_debt_issuance, common_stock_issuance,
      common_stock_repurchase, common_dividends, other_financing_charges, financing_cash_flow;
  friend bool operator==(const FinancingActivities&, const FinancingActivities&) = default;
};

struct CashFlowRow {
  Text fiscal_date;
  // Filled through decode_wire_text, so an integer 4 is stored as "4" and a string is stored as it
  // came. Absent and empty text are different states.
  Text quarter;
  std::optional<OperatingActivities> operating_activities;
  std::optional<InvestingActivities> investing_activities;
  std::optional<FinancingActivities> financing_activities;
  // Row-level figures that do not depend on the three optional groups above.
  Figure end_cash_position, income_tax_paid, interest_paid, free_cash_flow;
  friend bool operator==(const CashFlowRow&, const CashFlowRow&) = default;
};

// Like the other two answers: one heading for the symbol and the periods in a vector, which is
// empty when the answer lists none.
struct CashFlowResp {
  std::optional<StatementMeta> meta;
  std::vector<CashFlowRow> cash_flow;
};

// Quarter: null absent, a string unchanged, a signed 64-bit integer as its decimal text;
// anything else fails with "data did not match any variant of untagged enum Wire".
std::expected<Text, JsonError> decode_wire_text(const JsonValue& v, JsonSource src);

// Whole answer bodies.
std::expected<IncomeStatementResp, JsonError> read_income_statement_resp(std::string_view body);
std::expected<BalanceSheetResp, JsonError> read_balance_sheet_resp(std::string_view body);
std::expected<CashFlowResp, JsonError> read_cash_flow_resp(std::string_view body);

// The std::type_identity argument carries no data. It is there because C++ cannot overload on the
// return type alone, so the tag selects the struct to decode. The tag also lets generic code find
// the overload by argument-dependent lookup, as T belongs to this namespace. The macro is
// undefined after the list to keep it from reaching files that include this header.
#define KORVANE_TWELVEDATA_DECODE(T) \
  std::expected<T, JsonError> json_decode(std::type_identity<T>, const JsonValue&, JsonSource);
KORVANE_TWELVEDATA_DECODE(StatementMeta)
KORVANE_TWELVEDATA_DECODE(OperatingExpense)
KORVANE_TWELVEDATA_DECODE(NonOperatingInterest)
KORVANE_TWELVEDATA_DECODE(IncomeStatementRow)
KORVANE_TWELVEDATA_DECODE(IncomeStatementResp)
KORVANE_TWELVEDATA_DECODE(CurrentAssets)
KORVANE_TWELVEDATA_DECODE(NonCurrentAssets)
KORVANE_TWELVEDATA_DECODE(Assets)
KORVANE_TWELVEDATA_DECODE(CurrentLiabilities)
KORVANE_TWELVEDATA_DECODE(NonCurrentLiabilities)
KORVANE_TWELVEDATA_DECODE(Liabilities)
KORVANE_TWELVEDATA_DECODE(ShareholdersEquity)
KORVANE_TWELVEDATA_DECODE(BalanceSheetRow)
KORVANE_TWELVEDATA_DECODE(BalanceSheetResp)
KORVANE_TWELVEDATA_DECODE(OperatingActivities)
KORVANE_TWELVEDATA_DECODE(InvestingActivities)
KORVANE_TWELVEDATA_DECODE(FinancingActivities)
KORVANE_TWELVEDATA_DECODE(CashFlowRow)
KORVANE_TWELVEDATA_DECODE(CashFlowResp)
#undef KORVANE_TWELVEDATA_DECODE

}  // namespace korvane::twelvedata
