/*
 * Maps the JSON of the three statement answers onto the structs of the header. Each struct has a
 * field list that pairs JSON keys with members, outer lists refer to structs that have lists of
 * their own, and the three read functions at the end start the decoding from a whole body. Figures
 * go through the RawFigure codec and the cash flow quarter through WireText, which calls
 * decode_wire_text. Totals are taken from the answer as they are; nothing here computes them or
 * compares them with their parts.
 */
#include "korvane-core/feed/twelvedata/statements.h"

#include "korvane-core/kit/row_codecs.h"

namespace td = korvane::twelvedata;

namespace korvane::twelvedata {

// Leaves the choice between null, string and number to kit::decode_wire_number and reshapes just
// the integer result. A failed decode is returned unchanged, so the caller gets the original
// error.
std::expected<Text, JsonError> decode_wire_text(const JsonValue& v, JsonSource src) {
  // The quarter form of Wire, kept as the plain decimal text of an integer.
  auto t = kit::decode_wire_number(v, src);
  // For a JSON integer the decoded text has one leading character before the number, so the
  // integer 3 ends as "3" after the erase. The is_integer test matters: without it a string such
  // as "Q3" would be cut to "3". The first two tests must stay in this order, because a failed
  // result has no Text to look into and an absent Text has no string to edit.
  if (t && *t && v.is_integer()) (*t)->erase(0, 1);
  return t;
}

namespace {
// Codec for the field lists: a type with a static read, passed as the third argument of v in the
// place where figures pass RawFigure.
struct WireText {
  static std::expected<Text, JsonError> read(const JsonValue& v, JsonSource s) { return decode_wire_text(v, s); }
};
}  // namespace

}  // namespace korvane::twelvedata

// The lists stand at global scope, so they name the structs through the td alias. In an entry, the
// quoted name is the JSON key and the second argument is the member that receives the value.
// Renaming a member must leave the key alone, and the compiler cannot notice a mistyped key.
KORVANE_ROW_FIELDS(td::StatementMeta, "StatementMeta") {
  // Text members are listed without a codec argument, unlike the figures in the lists below.
  v(nullable("symbol"), row.symbol), v(nullable("name"), row.name), v(nullable("currency"), row.currency),
      v(nullable("exchange"), row.exchange), v(nullable("period"), row.period);
}
// The using line is repeated inside the lists that need it because they are outside the namespace
// that holds RawFigure.
KORVANE_ROW_FIELDS(td::OperatingExpense, "OperatingExpense") {
  using td::RawFigure;
  v(defaulted("research_and_development"), row.research_and_development, RawFigure{}),
      v(defaulted("selling_general_and_administrative"), row.selling_general_and_administrative, RawFigure{}),
      v(defaulted("other_operating_expenses"), row.other_operating_expenses, RawFigure{});
}
// The short keys "income" and "expense" belong to the nested object, so they do not clash with row
// keys such as "net_income".
KORVANE_ROW_FIELDS(td::NonOperatingInterest, "NonOperatingInterest") {
  using td::RawFigure;
  v(defaulted("income"), row.income, RawFigure{}), v(defaulted("expense"), row.expense, RawFigure{});
}
// Two entries, operating_expense and non_operating_interest, have no RawFigure because they hold
// structs with field lists of their own. Per-share values and share counts use the same codec as
// money amounts, so the type alone does not tell a consumer which unit a member has.
KORVANE_ROW_FIELDS(td::IncomeStatementRow, "IncomeStatementRow") {
  using td::RawFigure;
  v(nullable("fiscal_date"), row.fiscal_date), v(defaulted("sales"), row.sales, RawFigure{}),
      v(defaulted("cost_of_goods"), row.cost_of_goods, RawFigure{}),
      v(defaulted("gross_profit"), row.gross_profit, RawFigure{}),
      v(defaulted("operating_expense"), row.operating_expense),
      v(defaulted("operating_income"), row.operating_income, RawFigure{}),
      v(defaulted("non_operating_interest"), row.non_operating_interest),
      v(defaulted("other_income_expense"), row.other_income_expense, RawFigure{}),
      v(defaulted("pretax_income"), row.pretax_income, RawFigure{}),
      v(defaulted("income_tax"), row.income_tax, RawFigure{}), v(defaulted("net_income"), row.net_income, RawFigure{}),
      v(defaulted("eps_basic"), row.eps_basic, RawFigure{}), v(defaulted("eps_diluted"), row.eps_diluted, RawFigure{}),
      v(defaulted("basic_shares_outstanding"), row.basic_shares_outstanding, RawFigure{}),
      v(defaulted("diluted_shares_outstanding"), row.diluted_shares_outstanding, RawFigure{}),
      v(defaulted("ebit"), row.ebit, RawFigure{}), v(defaulted("ebitda"), row.ebitda, RawFigure{}),
      v(defaulted("net_income_continuous_operations"), row.net_income_continuous_operations, RawFigure{}),
      v(defaulted("minority_interests"), row.minority_interests, RawFigure{}),
      v(defaulted("preferred_stock_dividends"), row.preferred_stock_dividends, RawFigure{});
}
// The rows use column, while meta uses nullable like an optional text. The two other answer types
// follow the same pattern and differ in the key and type of their rows.
KORVANE_ROW_FIELDS(td::IncomeStatementResp, "IncomeStatementResp") {
  v(nullable("meta"), row.meta), v(column("income_statement"), row.income_statement);
}
// The keys "cash", "cash_equivalents" and "cash_and_cash_equivalents" are read separately. If an
// answer carries 10, 5 and 15, the members hold those three figures; if one is absent, it is not
// derived from the other two.
KORVANE_ROW_FIELDS(td::CurrentAssets, "CurrentAssets") {
  using td::RawFigure;
  v(defaulted("cash"), row.cash, RawFigure{}), v(defaulted("cash_equivalents"), row.cash_equivalents, RawFigure{}),
      v(defaulted("cash_and_cash_equivalents"), row.cash_and_cash_equivalents, RawFigure{}),
      v(defaulted("other_short_term_investments"), row.other_short_term_investments, RawFigure{}),
      v(defaulted("accounts_receivable"), row.accounts_receivable, RawFigure{}),
      v(defaulted("other_receivables"), row.other_receivables, RawFigure{}),
      v(defaulted("inventory"), row.inventory, RawFigure{}),
      v(defaulted("prepaid_assets"), row.prepaid_assets, RawFigure{}),
      v(defaulted("restricted_cash"), row.restricted_cash, RawFigure{}),
      v(defaulted("assets_held_for_sale"), row.assets_held_for_sale, RawFigure{}),
      v(defaulted("hedging_assets"), row.hedging_assets, RawFigure{}),
      v(defaulted("other_current_assets"), row.other_current_assets, RawFigure{}),
      v(defaulted("total_current_assets"), row.total_current_assets, RawFigure{});
}
// No sign is changed for accumulated_depreciation or its neighbours, so code that adds these
// members up has to follow the sign used in the answer.
KORVANE_ROW_FIELDS(td::NonCurrentAssets, "NonCurrentAssets") {
  using td::RawFigure;
  v(defaulted("properties"), row.properties, RawFigure{}),
      v(defaulted("land_and_improvements"), row.land_and_improvements, RawFigure{}),
      v(defaulted("machinery_furniture_equipment"), row.machinery_furniture_equipment, RawFigure{}),
      v(defaulted("leases"), row.leases, RawFigure{}),
      v(defaulted("accumulated_depreciation"), row.accumulated_depreciation, RawFigure{}),
      v(defaulted("goodwill"), row.goodwill, RawFigure{}),
      v(defaulted("investment_properties"), row.investment_properties, RawFigure{}),
      v(defaulted("financial_assets"), row.financial_assets, RawFigure{}),
      v(defaulted("intangible_assets"), row.intangible_assets, RawFigure{}),
      v(defaulted("investments_and_advances"), row.investments_and_advances, RawFigure{}),
      v(defaulted("other_non_current_assets"), row.other_non_current_assets, RawFigure{}),
      v(defaulted("total_non_current_assets"), row.total_non_current_assets, RawFigure{});
}
// The two groups are read through their own lists and total_assets stands beside them. The three
// entries are independent, so a total can be present while a group is absent.
KORVANE_ROW_FIELDS(td::Assets, "Assets") {
  using td::RawFigure;
  v(defaulted("current_assets"), row.current_assets), v(defaulted("non_current_assets"), row.non_current_assets),
      v(defaulted("total_assets"), row.total_assets, RawFigure{});
}
// Debt is split by term: short_term_debt is read here and long_term_debt in the next list. No
// combined debt figure is formed.
KORVANE_ROW_FIELDS(td::CurrentLiabilities, "CurrentLiabilities") {
  using td::RawFigure;
  v(defaulted("accounts_payable"), row.accounts_payable, RawFigure{}),
      v(defaulted("accrued_expenses"), row.accrued_expenses, RawFigure{}),
      v(defaulted("short_term_debt"), row.short_term_debt, RawFigure{}),
      v(defaulted("deferred_revenue"), row.deferred_revenue, RawFigure{}),
      v(defaulted("tax_payable"), row.tax_payable, RawFigure{}), v(defaulted("pensions"), row.pensions, RawFigure{}),
      v(defaulted("other_current_liabilities"), row.other_current_liabilities, RawFigure{}),
      v(defaulted("total_current_liabilities"), row.total_current_liabilities, RawFigure{});
}
// The last two keys differ from those of the current group just by "non_current". Swapping such
// entries would still compile, since the members share one type, so check key and member together
// when editing.
KORVANE_ROW_FIELDS(td::NonCurrentLiabilities, "NonCurrentLiabilities") {
  using td::RawFigure;
  v(defaulted("long_term_provisions"), row.long_term_provisions, RawFigure{}),
      v(defaulted("long_term_debt"), row.long_term_debt, RawFigure{}),
      v(defaulted("provision_for_risks_and_charges"), row.provision_for_risks_and_charges, RawFigure{}),
      v(defaulted("deferred_liabilities"), row.deferred_liabilities, RawFigure{}),
      v(defaulted("derivative_product_liabilities"), row.derivative_product_liabilities, RawFigure{}),
      v(defaulted("other_non_current_liabilities"), row.other_non_current_liabilities, RawFigure{}),
      v(defaulted("total_non_current_liabilities"), row.total_non_current_liabilities, RawFigure{});
}
// Same shape as the Assets list: two nested groups without a codec and one total with RawFigure.
KORVANE_ROW_FIELDS(td::Liabilities, "Liabilities") {
  using td::RawFigure;
  v(defaulted("current_liabilities"), row.current_liabilities),
      v(defaulted("non_current_liabilities"), row.non_current_liabilities),
      v(defaulted("total_liabilities"), row.total_liabilities, RawFigure{});
}
// The key here is the singular "minority_interest", while the income statement row uses
// "minority_interests". Making the two alike would change which key is looked up. The total is
// also not the last entry, so position says nothing about which member is a sum.
KORVANE_ROW_FIELDS(td::ShareholdersEquity, "ShareholdersEquity") {
  using td::RawFigure;
  v(defaulted("common_stock"), row.common_stock, RawFigure{}),
      v(defaulted("retained_earnings"), row.retained_earnings, RawFigure{}),
      v(defaulted("other_shareholders_equity"), row.other_shareholders_equity, RawFigure{}),
      v(defaulted("total_shareholders_equity"), row.total_shareholders_equity, RawFigure{}),
      v(defaulted("additional_paid_in_capital"), row.additional_paid_in_capital, RawFigure{}),
      v(defaulted("treasury_stock"), row.treasury_stock, RawFigure{}),
      v(defaulted("minority_interest"), row.minority_interest, RawFigure{});
}
// Joins the three parts of one period. An inventory figure is reached in steps, from the row to
// assets, then current_assets, then inventory, and the first two are optionals that a consumer has
// to test on the way.
KORVANE_ROW_FIELDS(td::BalanceSheetRow, "BalanceSheetRow") {
  v(nullable("fiscal_date"), row.fiscal_date), v(defaulted("assets"), row.assets),
      v(defaulted("liabilities"), row.liabilities), v(defaulted("shareholders_equity"), row.shareholders_equity);
}
// The key "balance_sheet" holds the list of periods; the heading is read once for the whole answer
// and not repeated in the rows.
KORVANE_ROW_FIELDS(td::BalanceSheetResp, "BalanceSheetResp") {
  v(nullable("meta"), row.meta), v(column("balance_sheet"), row.balance_sheet);
}
// Keys such as "net_income" and "accounts_receivable" also occur in the other statements. Here
// they are read from inside the operating_activities object into members of a separate type, so
// the values are not shared or checked against each other.
KORVANE_ROW_FIELDS(td::OperatingActivities, "OperatingActivities") {
  using td::RawFigure;
  v(defaulted("net_income"), row.net_income, RawFigure{}), v(defaulted("depreciation"), row.depreciation, RawFigure{}),
      v(defaulted("deferred_taxes"), row.deferred_taxes, RawFigure{}),
      v(defaulted("stock_based_compensation"), row.stock_based_compensation, RawFigure{}),
      v(defaulted("other_non_cash_items"), row.other_non_cash_items, RawFigure{}),
      v(defaulted("accounts_receivable"), row.accounts_receivable, RawFigure{}),
      v(defaulted("accounts_payable"), row.accounts_payable, RawFigure{}),
      v(defaulted("other_assets_liabilities"), row.other_assets_liabilities, RawFigure{}),
      v(defaulted("operating_cash_flow"), row.operating_cash_flow, RawFigure{});
}
// Purchases and sales of investments are separate figures; their net effect is not worked out
// here, and investing_cash_flow is the figure given by the answer.
KORVANE_ROW_FIELDS(td::InvestingActivities, "InvestingActivities") {
  using td::RawFigure;
  v(defaulted("capital_expenditures"), row.capital_expenditures, RawFigure{}),
      v(defaulted("net_intangibles"), row.net_intangibles, RawFigure{}),
      v(defaulted("net_acquisitions"), row.net_acquisitions, RawFigure{}),
      v(defaulted("purchase_of_investments"), row.purchase_of_investments, RawFigure{}),
      v(defaulted("sale_of_investments"), row.sale_of_investments, RawFigure{}),
      v(defaulted("other_investing_activity"), row.other_investing_activity, RawFigure{}),
      v(defaulted("investing_cash_flow"), row.investing_cash_flow, RawFigure{});
}
// Long-term debt has an issuance and a payments entry, while short-term debt has an issuance entry
// alone. Code that nets the two sides can therefore do so for long-term debt but not for
// short-term debt.
KORVANE_ROW_FIELDS(td::FinancingActivities, "FinancingActivities") {
  using td::RawFigure;
  v(defaulted("long_term_debt_issuance"), row.long_term_debt_issuance, RawFigure{}),
      v(defaulted("long_term_debt_payments"), row.long_term_debt_payments, RawFigure{}),
      v(defaulted("short_term_debt_issuance"), row.short_term_debt_issuance, RawFigure{}),
      v(defaulted("common_stock_issuance"), row.common_stock_issuance, RawFigure{}),
      v(defaulted("common_stock_repurchase"), row.common_stock_repurchase, RawFigure{}),
      v(defaulted("common_dividends"), row.common_dividends, RawFigure{}),
      v(defaulted("other_financing_charges"), row.other_financing_charges, RawFigure{}),
      v(defaulted("financing_cash_flow"), row.financing_cash_flow, RawFigure{});
}
// The three activity groups are nested objects, while the closing figures, such as free_cash_flow,
// sit directly on the row. Those figures stay available when a group is absent.
KORVANE_ROW_FIELDS(td::CashFlowRow, "CashFlowRow") {
  using td::RawFigure;
  // The quarter needs WireText because it may arrive as a string or as an integer: "Q2" stays "Q2"
  // and 2 becomes "2". The two forms are not made equal, so code that compares quarters has to
  // allow for both.
  v(nullable("fiscal_date"), row.fiscal_date), v(defaulted("quarter"), row.quarter, td::WireText{}),
      v(defaulted("operating_activities"), row.operating_activities),
      v(defaulted("investing_activities"), row.investing_activities),
      v(defaulted("financing_activities"), row.financing_activities),
      v(defaulted("end_cash_position"), row.end_cash_position, RawFigure{}),
      v(defaulted("income_tax_paid"), row.income_tax_paid, RawFigure{}),
      v(defaulted("interest_paid"), row.interest_paid, RawFigure{}),
      v(defaulted("free_cash_flow"), row.free_cash_flow, RawFigure{});
}
// Reads the same heading type as the other two answers, so code that handles StatementMeta works
// for any of the three.
KORVANE_ROW_FIELDS(td::CashFlowResp, "CashFlowResp") {
  v(nullable("meta"), row.meta), v(column("cash_flow"), row.cash_flow);
}

namespace korvane::twelvedata {

// The names in this block have a field list above and a decode declaration in the header, in the
// same order. Keep the three places in step when a struct is added or removed.
KORVANE_TWELVEDATA_READ_BY_LIST(StatementMeta)
KORVANE_TWELVEDATA_READ_BY_LIST(OperatingExpense)
KORVANE_TWELVEDATA_READ_BY_LIST(NonOperatingInterest)
KORVANE_TWELVEDATA_READ_BY_LIST(IncomeStatementRow)
KORVANE_TWELVEDATA_READ_BY_LIST(IncomeStatementResp)
KORVANE_TWELVEDATA_READ_BY_LIST(CurrentAssets)
KORVANE_TWELVEDATA_READ_BY_LIST(NonCurrentAssets)
KORVANE_TWELVEDATA_READ_BY_LIST(Assets)
KORVANE_TWELVEDATA_READ_BY_LIST(CurrentLiabilities)
KORVANE_TWELVEDATA_READ_BY_LIST(NonCurrentLiabilities)
KORVANE_TWELVEDATA_READ_BY_LIST(Liabilities)
KORVANE_TWELVEDATA_READ_BY_LIST(ShareholdersEquity)
KORVANE_TWELVEDATA_READ_BY_LIST(BalanceSheetRow)
KORVANE_TWELVEDATA_READ_BY_LIST(BalanceSheetResp)
KORVANE_TWELVEDATA_READ_BY_LIST(OperatingActivities)
KORVANE_TWELVEDATA_READ_BY_LIST(InvestingActivities)
KORVANE_TWELVEDATA_READ_BY_LIST(FinancingActivities)
KORVANE_TWELVEDATA_READ_BY_LIST(CashFlowRow)
KORVANE_TWELVEDATA_READ_BY_LIST(CashFlowResp)

std::expected<IncomeStatementResp, JsonError> read_income_statement_resp(std::string_view body) {
  // The template argument selects the outermost struct, and the nested ones follow from its field
  // list. A failure comes back as a JsonError value, so the caller must test the result before
  // using it.
  return kit::read_json_text<IncomeStatementResp>(body);
}
std::expected<BalanceSheetResp, JsonError> read_balance_sheet_resp(std::string_view body) {
  return kit::read_json_text<BalanceSheetResp>(body);
}
std::expected<CashFlowResp, JsonError> read_cash_flow_resp(std::string_view body) {
  // This is the one answer type whose rows involve WireText, so changes to decode_wire_text affect
  // this path and not the other two statements.
  return kit::read_json_text<CashFlowResp>(body);
}

}  // namespace korvane::twelvedata
