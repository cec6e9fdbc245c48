#pragma once
// The stocks window's tests: a vendor double answering every route the window asks for, a
// vendor runtime pointing at it, and a headless panel whose drawn texts can be read back.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/stocks/stocks_panel.h"
#include "korvane-app/windows/stocks/stocks_state.h"
#include "korvane-core/feed/broker_rest_config.h"
#include "korvane-core/feed/twelvedata/runtime.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"
#include "testing/vendor_fake.h"

namespace korvane::windows::stocks_test {

// One recorded answer per route, for the symbol AAPL.
inline const char* const kProfile = R"({"symbol":"AAPL","name":"Apple Inc","exchange":"NASDAQ","sector":"Technology",
  "industry":"Consumer Electronics","employees":164000,"website":"https://www.apple.com","CEO":"Tim Cook",
  "country":"United States","description":"Apple designs phones and computers."})";
inline const char* const kStatistics = R"({"meta":{"symbol":"AAPL"},"statistics":{
  "valuations_metrics":{"market_capitalization":2.5e12,"enterprise_value":3.1e12,"trailing_pe":28.456,"forward_pe":7},
  "financials":{"revenue_ttm":394.33e9,"diluted_eps_ttm":-1.234,"profit_margin":0.2531,"operating_margin":-0.0412},
  "stock_price_summary":{"fifty_two_week_high":237.49,"beta":1.25},
  "dividends_and_splits":{"forward_annual_dividend_yield":0.0052,"payout_ratio":0.1532,"ex_dividend_date":"2024-08-12"}}})";
inline const char* const kEarnings = R"({"meta":{"symbol":"AAPL"},"earnings":[
  {"date":"2024-08-01","time":"After Hours","eps_estimate":1.35,"eps_actual":1.4,"surprise_prc":3.456},
  {"date":"2024-05-02","time":"Before Open","eps_estimate":1.5,"eps_actual":1.49,"surprise_prc":-0.5},
  {"date":"2024-02-01","time":null,"eps_estimate":null,"eps_actual":null,"surprise_prc":null}]})";
inline const char* const kDividends =
    R"({"dividends":[{"ex_date":"2024-08-12","amount":0.25},{"ex_date":null,"amount":null}]})";
inline const char* const kSplits = R"({"splits":[{"date":"2020-08-31","from_factor":4,"to_factor":1},
  {"date":"2014-06-09","from_factor":"7","to_factor":null}]})";
inline const char* const kDividendsCalendar = R"([{"symbol":"KO","ex_date":"2026-12-20","payment_date":"2027-01-02",
  "amount":0.485},{"symbol":null,"ex_date":"2026-12-21","payment_date":null,"amount":null}])";
inline const char* const kIncome = R"({"income_statement":[{"fiscal_date":"2023-09-30","sales":3.94328e11,
  "gross_profit":1.69148e11,"operating_income":1.14301e11,"net_income":9.6995e10},{"fiscal_date":null,"sales":523.1}]})";
inline const char* const kBalance =
    R"({"balance_sheet":[{"fiscal_date":"2023-09-30","assets":{"total_assets":3.52583e11},
  "liabilities":{"total_liabilities":2.90437e11}}]})";
inline const char* const kCashFlow = R"({"cash_flow":[{"fiscal_date":"2023-09-30",
  "operating_activities":{"operating_cash_flow":1.10543e11},"investing_activities":{"investing_cash_flow":3705000},
  "financing_activities":{"financing_cash_flow":-2.75e6}}]})";
inline const char* const kSearch = R"({"data":[{"symbol":"AAPL","instrument_name":"Apple Inc","exchange":"NASDAQ",
  "instrument_type":"Common Stock"},{"symbol":"AAPL.MX","instrument_name":"Apple Inc","exchange":"BMV"}]})";
inline const char* const kMarketState =
    R"([{"name":"NYSE","code":"XNYS","country":"United States","is_market_open":true,
  "time_after_open":"01:00:00","time_to_open":"00:00:00","time_to_close":"05:30:00"},
  {"name":"LSE","code":"XLON","country":"United Kingdom","is_market_open":false,"time_after_open":"00:00:00",
  "time_to_open":"10:00:00","time_to_close":"00:00:00"}])";
inline const char* const kQuote = R"({"symbol":"AAPL","name":"Apple Inc","exchange":"NASDAQ","currency":"USD",
  "close":"189.84","change":"1.23","percent_change":"0.65","volume":"48213000","average_volume":"950",
  "fifty_two_week":{"low":"164.08","high":"237.49"}})";

class StocksVendorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    feed::clear_broker_rest_config();
    twelvedata::set_twelvedata_hosts({fake.base_url(), "ws://127.0.0.1:1"});
    fake.set_quote("AAPL", kQuote);
    fake.set_body("/profile", kProfile);
    fake.set_body("/statistics", kStatistics);
    fake.set_body("/earnings", kEarnings);
    fake.set_body("/dividends", kDividends);
    fake.set_body("/splits", kSplits);
    fake.set_body("/dividends_calendar", kDividendsCalendar);
    fake.set_body("/income_statement", kIncome);
    fake.set_body("/balance_sheet", kBalance);
    fake.set_body("/cash_flow", kCashFlow);
    fake.set_body("/symbol_search", kSearch);
    fake.set_body("/market_state", kMarketState);
    twelvedata::TwelvedataConfig cfg;
    cfg.api_key = "test-key";
    auto client = twelvedata::build_twelvedata_client(std::move(cfg));
    ASSERT_TRUE(client.has_value());
    vendor.handle = &rt;
    vendor.client = std::move(*client);
    vendor.catalog_cache = std::make_shared<twelvedata::CatalogCache>();
    auto [tx, rx] = net::make_bounded<twelvedata::SchedulerCommand>(16);
    vendor.scheduler.commands = std::move(tx);
    commands = std::move(rx);
    vendor.scheduler.watched = feed::make_locked<std::unordered_set<std::string>, std::shared_mutex>();
  }
  void TearDown() override {
    rt.shutdown(std::chrono::seconds(2));
    twelvedata::set_twelvedata_hosts({});
  }

  // Waits (at most 5 s) until the condition holds.
  static bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  net::Runtime rt{2};
  testing::FakeVendorRest fake;
  twelvedata::TwelvedataRuntime vendor;
  net::Receiver<twelvedata::SchedulerCommand> commands;
  StocksWindowState st;
};

}  // namespace korvane::windows::stocks_test
