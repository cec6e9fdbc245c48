/*
 * Feeds literal JSON answers to the three statement readers and checks the records or the exact
 * error text they give back. The good cases show that an odd figure leaves its field empty while
 * an odd container fails the whole read. The bad cases go through error_of, which turns a failed
 * read into one line of text, so both the wording and the column are pinned. A change to field
 * order in a record also shows here, because rows and sections may arrive as arrays filled by
 * position.
 */
#include <gtest/gtest.h>

#include "korvane-core/feed/twelvedata/statements.h"
#include "korvane-core/tests/twelvedata/record_test_util.h"

namespace td = korvane::twelvedata;
using td::test::error_of;
using td::test::parse;

namespace {

// Three row shapes are read in one answer: an object, an empty object and an array. Figures may be
// numbers or decimal text, so "383285000000" and 169148000000 both end up as doubles.
TEST(IncomeStatement, ReadsRowsAndNestedRecords) {
  auto resp = td::read_income_statement_resp(R"({
    "meta": {"symbol": "AAPL", "period": "Annual", "extra": [1]},
    "income_statement": [
      {"fiscal_date": "2023-09-30", "quarter": 4, "sales": "383285000000", "gross_profit": 169148000000,
       "operating_expense": {"research_and_development": "29915000000"},
       "non_operating_interest": {"income": 3750000000}, "net_income": null, "ebit": {"x": 1}},
      {},
      ["2022-09-24"]
    ]})");
  ASSERT_TRUE(resp) << resp.error().to_string();
  EXPECT_EQ(resp->meta->symbol, "AAPL");
  EXPECT_EQ(resp->meta->period, "Annual");
  EXPECT_FALSE(resp->meta->currency);
  ASSERT_EQ(resp->income_statement.size(), 3u);
  const auto& r = resp->income_statement[0];
  EXPECT_EQ(r.sales, 383285000000.0);
  EXPECT_EQ(r.gross_profit, 169148000000.0);
  EXPECT_EQ(r.operating_expense->research_and_development, 29915000000.0);
  EXPECT_FALSE(r.operating_expense->other_operating_expenses);
  EXPECT_EQ(r.non_operating_interest->income, 3750000000.0);
  EXPECT_FALSE(r.non_operating_interest->expense);
  // A null figure and one of the wrong kind, here the object {"x": 1}, both leave the field empty
  // instead of failing the answer.
  EXPECT_FALSE(r.net_income);
  EXPECT_FALSE(r.ebit);
  // An empty object is still a row and equals a default one; it is not dropped, so the row count
  // stays 3.
  EXPECT_EQ(resp->income_statement[1], td::IncomeStatementRow{});
  // An array row is filled in field order and may stop early: one element of the 20 sets
  // fiscal_date and the rest stay empty.
  EXPECT_EQ(resp->income_statement[2].fiscal_date, "2022-09-24");

  // A null meta reads as absent and an empty list is a valid answer, unlike a missing or null
  // list, which Errors expects to be refused.
  auto empty = td::read_income_statement_resp(R"({"meta":null,"income_statement":[]})");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->meta);
  EXPECT_TRUE(empty->income_statement.empty());
}

// The column points at the character where reading stopped. For the repeated sales key it is 39,
// the closing quote of the second key, while a missing field is reported at the closing brace of
// the object, column 23 of 23. An empty array row is refused because its first element is
// required, and the array form of meta must hold all 5 elements, so four nulls are too few.
TEST(IncomeStatement, Errors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"meta":{"symbol":"A"}})", "missing field `income_statement` at line 1 column 23"},
      {R"({"income_statement":null})", "invalid type: null, expected a sequence at line 1 column 24"},
      {R"({"income_statement":[null]})", "invalid type: null, expected struct IncomeStatementRow at line 1 column 25"},
      {R"({"income_statement":[{"sales":1,"sales":2}]})", "duplicate field `sales` at line 1 column 39"},
      {R"({"income_statement":[{"fiscal_date":20230930}]})",
       "invalid type: integer `20230930`, expected a string at line 1 column 44"},
      {R"({"income_statement":[[]]})",
       "invalid length 0, expected struct IncomeStatementRow with 20 elements at line 1 column 23"},
      {R"({"meta":[null,null,null,null],"income_statement":[]})",
       "invalid length 4, expected struct StatementMeta with 5 elements at line 1 column 29"},
      {R"({"income_statement":[{"operating_expense":5}]})",
       "invalid type: integer `5`, expected struct OperatingExpense at line 1 column 43"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(error_of(td::read_income_statement_resp, text), want) << text;
}

// Sections nest two deep, and each level may be an object or an array. Keys are matched by exact
// case, so "Cash": 7 neither overwrites cash nor counts as a repeat of it.
TEST(BalanceSheet, SectionsAndTheirArrayForms) {
  auto resp = td::read_balance_sheet_resp(R"({"balance_sheet":[
      {"fiscal_date":"2023-09-30",
       "assets":{"current_assets":{"cash":"1.5e9","Cash":7,"construction":{"a":1}},"total_assets":"12.5"},
       "liabilities":{"non_current_liabilities":[1,2]},
       "shareholders_equity":{"common_stock":{"x":1},"total_shareholders_equity":3}},
      {"fiscal_date":"2022","assets":null,"liabilities":{}},
      ["2021",[null,{"goodwill":5},10]]]})");
  ASSERT_TRUE(resp) << resp.error().to_string();
  const auto& rows = resp->balance_sheet;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].assets->current_assets->cash, 1.5e9);
  EXPECT_FALSE(rows[0].assets->non_current_assets);
  EXPECT_EQ(rows[0].assets->total_assets, 12.5);
  // The array [1,2] fills the first two fields of the section in order, so swapping fields in the
  // record would swap these figures.
  EXPECT_EQ(rows[0].liabilities->non_current_liabilities->long_term_provisions, 1.0);
  EXPECT_EQ(rows[0].liabilities->non_current_liabilities->long_term_debt, 2.0);
  EXPECT_FALSE(rows[0].shareholders_equity->common_stock);
  EXPECT_EQ(rows[0].shareholders_equity->total_shareholders_equity, 3.0);
  // A null section is absent, whereas {} gives a section that is present with its fields empty;
  // callers can tell the two apart.
  EXPECT_FALSE(rows[1].assets);
  EXPECT_EQ(*rows[1].liabilities, td::Liabilities{});
  EXPECT_FALSE(rows[1].shareholders_equity);
  // The row ["2021",[null,{"goodwill":5},10]] sets the date and then assets, whose own three
  // elements are current assets, non-current assets and the total.
  EXPECT_FALSE(rows[2].assets->current_assets);
  EXPECT_EQ(rows[2].assets->non_current_assets->goodwill, 5.0);
  EXPECT_EQ(rows[2].assets->total_assets, 10.0);

  // Assets hold three elements, so in [null,null,10,11] the fourth is refused where it starts,
  // column 43. A section given as a bare number or text is an error, unlike a figure of the wrong
  // kind.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"balance_sheet":[{"assets":{"current_assets":{"cash":1,"cash":2}}}]})",
       "duplicate field `cash` at line 1 column 62"},
      {R"({"balance_sheet":[{"assets":[null,null,10,11]}]})", "trailing characters at line 1 column 43"},
      {R"({"balance_sheet":[{"liabilities":5}]})",
       "invalid type: integer `5`, expected struct Liabilities at line 1 column 34"},
      {R"({"balance_sheet":[{"shareholders_equity":"x"}]})",
       R"(invalid type: string "x", expected struct ShareholdersEquity at line 1 column 44)"},
      {R"({"balance_sheet":[[]]})",
       "invalid length 0, expected struct BalanceSheetRow with 4 elements at line 1 column 20"},
      {R"({"meta":null})", "missing field `balance_sheet` at line 1 column 13"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(error_of(td::read_balance_sheet_resp, text), want) << text;
}

// The quarter is kept as text whether it comes as an integer or a string, so 3 and "3" compare
// equal after reading.
TEST(CashFlow, QuarterTextAndBreakdowns) {
  const std::pair<std::string_view, std::optional<std::string>> quarters[] = {
      {"3", "3"}, {R"("3")", "3"}, {"-1", "-1"}, {R"("Q1")", "Q1"}, {"null", std::nullopt}};
  for (auto [q, want] : quarters) {
    auto r = td::read_cash_flow_resp(std::string(R"({"cash_flow":[{"quarter":)") + std::string(q) + "}]}");
    ASSERT_TRUE(r) << q << ": " << r.error().to_string();
    EXPECT_EQ(r->cash_flow[0].quarter, want) << q;
  }
  // Fractions are refused even when whole, as in 3.0, and so is 9223372036854775808, which is one
  // above the largest signed 64-bit integer. Only the message is compared, without the position.
  for (std::string_view q : {"2.5", "3.0", "true", "[1]", "9223372036854775808"}) {
    auto r = td::read_cash_flow_resp(std::string(R"({"cash_flow":[{},{"quarter":)") + std::string(q) + "}]}");
    ASSERT_FALSE(r) << q;
    EXPECT_EQ(r.error().message, "data did not match any variant of untagged enum Wire") << q;
  }

  auto resp = td::read_cash_flow_resp(R"({"cash_flow":[
      {"fiscal_date":"2023-09-30","operating_activities":{"operating_cash_flow":"1.1e11"},
       "investing_activities":null,"financing_activities":{},"free_cash_flow":"N/A","end_cash_position":{}},
      ["2022",null,[100,20]]]})");
  ASSERT_TRUE(resp) << resp.error().to_string();
  const auto& r = resp->cash_flow[0];
  EXPECT_EQ(r.operating_activities->operating_cash_flow, 1.1e11);
  EXPECT_FALSE(r.operating_activities->net_income);
  EXPECT_FALSE(r.investing_activities);
  EXPECT_EQ(*r.financing_activities, td::FinancingActivities{});
  // Text that is no number, "N/A", and an empty object both leave the figure empty.
  EXPECT_FALSE(r.free_cash_flow);
  EXPECT_FALSE(r.end_cash_position);
  // The third array element is operating_activities, after the date and a null quarter; its own
  // array then sets net_income and depreciation.
  EXPECT_EQ(resp->cash_flow[1].operating_activities->net_income, 100.0);
  EXPECT_EQ(resp->cash_flow[1].operating_activities->depreciation, 20.0);

  // A repeated key is refused even when both values are null, so the check is on the key having
  // been seen and not on the field being filled. The array case has ten elements for a row of
  // nine, and column 60 is where the tenth starts.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"cash_flow":[{"quarter":null,"quarter":null}]})", "duplicate field `quarter` at line 1 column 39"},
      {R"({"cash_flow":[{"operating_activities":{"net_income":1,"net_income":2}}]})",
       "duplicate field `net_income` at line 1 column 66"},
      {R"({"cash_flow":[["a",null,null,null,null,null,null,null,null,null]]})",
       "trailing characters at line 1 column 60"},
      {R"({"cash_flow":[null]})", "invalid type: null, expected struct CashFlowRow at line 1 column 18"},
      {R"({"meta":{}})", "missing field `cash_flow` at line 1 column 11"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(error_of(td::read_cash_flow_resp, text), want) << text;
}

}  // namespace
