/*
 * Holds JSON answers as string constants and declares the function that stores them in a vendor
 * double. Complete rows sit beside rows with null, missing or string-typed fields, so a reader of
 * these answers meets both. The line breaks inside the raw strings fall between JSON tokens and do
 * not change the values.
 */
#pragma once
// Answers of the stock-data vendor for one stock (AAPL) on every route the stocks window asks
// for, and the vendor double loaded with them.
#include "testing/vendor_fake.h"

namespace korvane::testing::stock_fixtures {

// One recorded answer per route, for the symbol AAPL.
inline constexpr const char* kProfile =
    R"({"symbol":"AAPL","name":"Apple Inc","exchange":"NASDAQ","sector":"Technology",
  "industry":"Consumer Electronics","employees":164000,"website":"https://www.apple.com","CEO":"Tim Cook",
  "country":"United States","description":"Apple designs phones and computers."})";
// Figures come as whole numbers, decimals, exponents and negatives, so expectations on formatting
// depend on the exact digits. The margins are fractions: 0.2531 is 25.31 percent.
inline constexpr const char* kStatistics = R"({"meta":{"symbol":"AAPL"},"statistics":{
  "valuations_metrics":{"market_capitalization":2.5e12,"enterprise_value":3.1e12,"trailing_pe":28.456,"forward_pe":7},
  "financials":{"revenue_ttm":394.33e9,"diluted_eps_ttm":-1.234,"profit_margin":0.2531,"operating_margin":-0.0412},
  "stock_price_summary":{"fifty_two_week_high":237.49,"beta":1.25},
  "dividends_and_splits":{"forward_annual_dividend_yield":0.0052,"payout_ratio":0.1532,"ex_dividend_date":"2024-08-12"}}})";
// surprise_prc is given, not computed: 1.4 against 1.35 would be about 3.70, while the row says
// 3.456. The last row has a date and nothing else.
inline constexpr const char* kEarnings = R"({"meta":{"symbol":"AAPL"},"earnings":[
  {"date":"2024-08-01","time":"After Hours","eps_estimate":1.35,"eps_actual":1.4,"surprise_prc":3.456},
  {"date":"2024-05-02","time":"Before Open","eps_estimate":1.5,"eps_actual":1.49,"surprise_prc":-0.5},
  {"date":"2024-02-01","time":null,"eps_estimate":null,"eps_actual":null,"surprise_prc":null}]})";
// The second row has neither date nor amount.
inline constexpr const char* kDividends =
    R"({"dividends":[{"ex_date":"2024-08-12","amount":0.25},{"ex_date":null,"amount":null}]})";
// The second row mixes a factor written as a string with a null one, so no ratio can be formed
// from it.
inline constexpr const char* kSplits = R"({"splits":[{"date":"2020-08-31","from_factor":4,"to_factor":1},
  {"date":"2014-06-09","from_factor":"7","to_factor":null}]})";
// The array is the top level here, with no object around it. The first payment date falls in the
// year after its ex_date.
inline constexpr const char* kDividendsCalendar = R"([{"symbol":"KO","ex_date":"2026-12-20","payment_date":"2027-01-02",
  "amount":0.485},{"symbol":null,"ex_date":"2026-12-21","payment_date":null,"amount":null}])";
// The second row carries sales alone, and its date is null.
inline constexpr const char* kIncome = R"({"income_statement":[{"fiscal_date":"2023-09-30","sales":3.94328e11,
  "gross_profit":1.69148e11,"operating_income":1.14301e11,"net_income":9.6995e10},{"fiscal_date":null,"sales":523.1}]})";
// The totals are nested one level down, under assets and liabilities.
inline constexpr const char* kBalance =
    R"({"balance_sheet":[{"fiscal_date":"2023-09-30","assets":{"total_assets":3.52583e11},
  "liabilities":{"total_liabilities":2.90437e11}}]})";
// Each flow sits in its own nested object. The financing flow is negative: -2.75e6 is -2750000.
inline constexpr const char* kCashFlow = R"({"cash_flow":[{"fiscal_date":"2023-09-30",
  "operating_activities":{"operating_cash_flow":1.10543e11},"investing_activities":{"investing_cash_flow":3705000},
  "financing_activities":{"financing_cash_flow":-2.75e6}}]})";
// The second match leaves out instrument_type altogether, which differs from a null value.
inline constexpr const char* kSearch = R"({"data":[{"symbol":"AAPL","instrument_name":"Apple Inc","exchange":"NASDAQ",
  "instrument_type":"Common Stock"},{"symbol":"AAPL.MX","instrument_name":"Apple Inc","exchange":"BMV"}]})";
// One open and one closed market: the first is one hour in with 05:30 left, the second opens in
// ten hours. Times that do not apply are zero, not null.
inline constexpr const char* kMarketState =
    R"([{"name":"NYSE","code":"XNYS","country":"United States","is_market_open":true,
  "time_after_open":"01:00:00","time_to_open":"00:00:00","time_to_close":"05:30:00"},
  {"name":"LSE","code":"XLON","country":"United Kingdom","is_market_open":false,"time_after_open":"00:00:00",
  "time_to_open":"10:00:00","time_to_close":"00:00:00"}])";
inline constexpr const char* kQuote = R"({"symbol":"AAPL","name":"Apple Inc","exchange":"NASDAQ","currency":"USD",
  "close":"189.84","change":"1.23","percent_change":"0.65","volume":"48213000","average_volume":"950",
  "fifty_two_week":{"low":"164.08","high":"237.49"}})";

inline constexpr const char* kStocks = R"({"data":[{"symbol":"AAPL","name":"Apple Inc","currency":"USD",
  "exchange":"NASDAQ","mic_code":"XNGS","country":"United States","type":"Common Stock"},
  {"symbol":"MSFT","name":"Microsoft Corp","currency":"USD","exchange":"NASDAQ","mic_code":"XNGS",
  "country":"United States","type":"Common Stock"}]})";
// The second entry has no category.
inline constexpr const char* kCommodities =
    R"({"data":[{"symbol":"XAU/USD","name":"Gold Spot","category":"Precious Metal"},
  {"symbol":"XYZ/USD","name":"Something"}]})";
// A successful answer with no rows, as distinct from an error.
inline constexpr const char* kIpoCalendar = R"({"ipo_calendar":[]})";

// Every route answered from the answers above (fixed per path; quotes for AAPL only).
void load_stock_fixtures(FakeVendorRest& vendor);

}  // namespace korvane::testing::stock_fixtures
