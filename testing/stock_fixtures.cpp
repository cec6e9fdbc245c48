/*
 * Fills the vendor double with the header's answers: the quote is stored by symbol, the rest by
 * request path. Each setter overwrites its entry, so a test can load everything first and then
 * replace a single answer.
 */
#include "testing/stock_fixtures.h"

namespace korvane::testing::stock_fixtures {

void load_stock_fixtures(FakeVendorRest& vendor) {
  vendor.set_quote("AAPL", kQuote);
  vendor.set_body("/profile", kProfile);
  vendor.set_body("/statistics", kStatistics);
  vendor.set_body("/earnings", kEarnings);
  vendor.set_body("/dividends", kDividends);
  vendor.set_body("/splits", kSplits);
  vendor.set_body("/dividends_calendar", kDividendsCalendar);
  vendor.set_body("/income_statement", kIncome);
  vendor.set_body("/balance_sheet", kBalance);
  vendor.set_body("/cash_flow", kCashFlow);
  vendor.set_body("/symbol_search", kSearch);
  vendor.set_body("/market_state", kMarketState);
  vendor.set_body("/stocks", kStocks);
  vendor.set_body("/commodities", kCommodities);
  vendor.set_body("/ipo_calendar", kIpoCalendar);
}

}  // namespace korvane::testing::stock_fixtures
