/*
 * Checks how IPO and dividend calendar rows are read from parsed JSON, both as objects and as
 * positional arrays. Figures are read loosely, so an unreadable one becomes an absent value, while
 * text fields are strict and fail the read. The two error helpers reduce a result to "ok" or its
 * error text, which lets good and bad input share one table.
 */
#include <gtest/gtest.h>

#include "korvane-core/feed/twelvedata/calendar_rows.h"
#include "korvane-core/tests/twelvedata/record_test_util.h"

namespace td = korvane::twelvedata;
using td::test::parse;

namespace {

std::string ipo_error(std::string_view text) {
  auto r = td::read_ipo_calendar_row(parse(text));
  return r ? "ok" : r.error().to_string();
}
std::string dividend_error(std::string_view text) {
  auto r = td::read_dividend_calendar_row(parse(text));
  return r ? "ok" : r.error().to_string();
}

TEST(CalendarRows, IpoRowsWithAliasesAndLooseFigures) {
  auto rows = td::read_ipo_calendar_row(parse(R"([
      {"symbol":"NEWCO","name":"New Co","date":"2024-02-01","price_from":"10.50","price_to":12,
       "shares":"2,500,000","offer_price":null,"status":null,"Symbol":"x","extra":{"a":[1]}},
      {}])"));
  // Stops here on failure, since the lines below dereference rows.
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_EQ(rows->size(), 2u);
  const auto& r = (*rows)[0];
  EXPECT_EQ(r.symbol, "NEWCO");
  EXPECT_EQ(r.price_range_low, 10.5);
  EXPECT_EQ(r.price_range_high, 12.0);
  // The figure with thousands separators is not parsed as 2500000; it reads as absent and the row
  // still succeeds.
  EXPECT_FALSE(r.shares);
  EXPECT_FALSE(r.offer_price);
  EXPECT_FALSE(r.status);
  // No field is required in an object row, so an empty object equals a default row.
  EXPECT_EQ((*rows)[1], td::IpoCalendarRow{});
}

TEST(CalendarRows, IpoErrors) {
  // An alias and its main name fill one field, so giving both is a duplicate reported under the
  // main name. In array rows a missing figure reads as absent but missing text fails: five
  // elements cover the leading text, the four figures after them default, and the error reports
  // length 9, where the next text should be.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([{"price_range_low":1,"price_from":2}])", "duplicate field `price_range_low`"},
      {R"([{"price_to":1,"price_range_high":2}])", "duplicate field `price_range_high`"},
      {R"([{"symbol":123}])", "invalid type: integer `123`, expected a string"},
      {R"([null])", "invalid type: null, expected struct IpoCalendarRow"},
      {R"({})", "invalid type: map, expected a sequence"},
      {R"([["A","B"]])", "invalid length 2, expected struct IpoCalendarRow with 11 elements"},
      {R"([["A","B","C","D","E"]])", "invalid length 9, expected struct IpoCalendarRow with 11 elements"},
      {R"([["A","B","C","D","E",1,2,3,4,"USD"]])",
       "invalid length 10, expected struct IpoCalendarRow with 11 elements"},
      {R"([["A","B","C","D","E",1,2,3,4,"USD","open"]])", "ok"},
      {R"([["A","B","C","D","E",1,2,3,4,"USD","open",0]])", "invalid length 12, expected 11 elements in sequence"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(ipo_error(text), want) << text;
}

TEST(CalendarRows, DividendRows) {
  auto rows = td::read_dividend_calendar_row(parse(R"([
      {"symbol":"KO","amount":"0.24","currency":"USD","ex_date":"2024-03-14"},
      {"symbol":"PEP","amount":true},
      ["A","B","C","D","E","F","G","H","I"]])"));
  ASSERT_TRUE(rows) << rows.error().to_string();
  EXPECT_EQ((*rows)[0].amount, 0.24);
  EXPECT_EQ((*rows)[0].ex_date, "2024-03-14");
  // A boolean is not a usable figure, so the amount is absent rather than an error.
  EXPECT_FALSE((*rows)[1].amount);
  const auto& a = (*rows)[2];
  EXPECT_EQ(a.exchange, "C");
  EXPECT_EQ(a.country, "E");
  EXPECT_EQ(a.declaration_date, "I");
  // The array has nine of ten elements. The amount comes last and may be missing, so the row is
  // accepted; with eight, the text before it is missing and the read fails.
  EXPECT_FALSE(a.amount);

  EXPECT_EQ(dividend_error(R"([["A","B","C","D","E","F","G","H"]])"),
            "invalid length 8, expected struct DividendCalendarRow with 10 elements");
  EXPECT_EQ(dividend_error(R"([{"ex_date":"a","ex_date":"b"}])"), "duplicate field `ex_date`");
  // One bad row fails the whole read, even after a good one.
  EXPECT_EQ(dividend_error(R"([{"symbol":"A"},{"name":5}])"), "invalid type: integer `5`, expected a string");
}

}  // namespace
