/*
 * Covers the vendor's symbol lists and symbol search, from the pure mapping of types and labels to
 * tasks run against a fake vendor. A catalog load has two halves: begin_vendor_catalog_load claims
 * the asset class in the shared state, and the task then stores either the items or a failure with
 * a back-off. A search works alike through its busy flag, which is raised before the task and
 * lowered by it. Time comes from the manual clock, so back-offs pass without waiting.
 */
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"

#include <gtest/gtest.h>

#include <thread>

#include "korvane-core/feed/twelvedata/vendor_runtime.h"

#include "korvane-core/tests/twelvedata/vendor_test_util.h"
#include "testing/wait.h"

namespace korvane::twelvedata::test {
namespace {

using namespace std::chrono_literals;

// Pins the vendor's type names to asset classes. Some are not what the name suggests: Digital
// Currency goes to FOREX while Crypto and Digital Asset go to CRYPTO, and a missing type becomes
// OTHER.
TEST(VendorCatalogs, InstrumentTypesAndLabels) {
  struct Case {
    std::optional<std::string_view> type;
    std::string_view cls;
  };
  for (const Case& c : std::vector<Case>{{"Common Stock", "STOCK"},
                                         {"American Depositary Receipt", "STOCK"},
                                         {"Exchange-Traded Note", "ETF"},
                                         {"ETF", "ETF"},
                                         {"Physical Currency", "FOREX"},
                                         {"Digital Currency", "FOREX"},
                                         {"Mutual Fund", "ETF"},
                                         {"Crypto", "CRYPTO"},
                                         {"Digital Asset", "CRYPTO"},
                                         {"Index", "INDEX"},
                                         {std::nullopt, "OTHER"}})
    EXPECT_EQ(instrument_type_asset_class(c.type), c.cls) << c.type.value_or("(none)");

  // The label shrinks with what is known: name and exchange, then the name alone, then the symbol,
  // so a stock row never ends up with a blank label.
  std::vector<StockRow> stocks(3);
  stocks[0].symbol = "AAPL", stocks[0].name = "Apple Inc", stocks[0].exchange = "NASDAQ";
  stocks[1].symbol = "AAPL", stocks[1].name = "Apple Inc";
  stocks[2].symbol = "AAPL";
  const auto items = stock_catalog_items(stocks);
  EXPECT_EQ(items[0].label, "Apple Inc \u00B7 NASDAQ");
  EXPECT_EQ(items[1].label, "Apple Inc");
  EXPECT_EQ(items[2].label, "AAPL");
  std::vector<ForexPairRow> fx(2);
  fx[0].symbol = "EUR/USD", fx[0].currency_base = "Euro", fx[0].currency_quote = "US Dollar";
  fx[1].symbol = "X/Y";
  EXPECT_EQ(forex_catalog_items(fx)[0].label, "Euro / US Dollar");
  // A pair has no such fallback; with both currency names missing only the separator is left.
  EXPECT_EQ(forex_catalog_items(fx)[1].label, " / ");
  // The delays fit a doubling from 5 s: the third failure waits 5 × 2 × 2 = 20 s. The value for 30
  // shows the ceiling of 300 s.
  EXPECT_EQ(catalog_retry_delay(1), 5000ms);
  EXPECT_EQ(catalog_retry_delay(3), 20000ms);
  EXPECT_EQ(catalog_retry_delay(30), 300000ms);
}

// State shared by the task tests. The clock and runtime belong to the base fixture, which is
// constructed first, so make_client can already use the clock in this initialiser.
class VendorCatalogTasks : public VendorTest {
 protected:
  TwelvedataClient client = make_client();
  CatalogCacheRef cache = std::make_shared<CatalogCache>();
  std::shared_ptr<VendorCatalogs> shared = std::make_shared<VendorCatalogs>();

  // Drives a task without a result to its end; the base fixture's run hands back a value and so
  // does not fit. A failed ASSERT leaves only this helper, and the test body goes on.
  void run_task(net::Task<void> task) {
    auto r = net::block_on(rt, std::move(task));
    ASSERT_TRUE(r.has_value()) << r.error();
  }
};

// Walks one class through claim, failure, back-off, forced reopening and success. Each successful
// begin must be paired with a task run or an erase, because the claim in loading blocks every
// later begin for that class.
TEST_F(VendorCatalogTasks, FailedLoadIsKeptWithBackOffAndLoadsAgainLater) {
  // The vendor reports the failure in the body under HTTP status 200, so the load has to look at
  // the content and not just the status.
  fake.inject("/etfs", testing::Reply{200, R"({"code":500,"message":"vendor down","status":"error"})"}, 10);
  ASSERT_TRUE(begin_vendor_catalog_load(*shared, "ETF", clock->now_mono()));
  EXPECT_FALSE(begin_vendor_catalog_load(*shared, "ETF", clock->now_mono())) << "already loading";
  run_task(load_vendor_catalogs_task("ETF", client, cache, shared, clock));
  EXPECT_FALSE(shared->catalogs.contains("ETF")) << "nothing stored, so the next opening fetches again";
  EXPECT_TRUE(shared->loading.empty());
  ASSERT_TRUE(shared->failed.contains("ETF"));
  EXPECT_FALSE(shared->failed["ETF"].error.empty());
  EXPECT_FALSE(begin_vendor_catalog_load(*shared, "ETF", clock->now_mono())) << "inside the back-off";
  allow_failed_catalog_reloads(*shared);
  EXPECT_TRUE(begin_vendor_catalog_load(*shared, "ETF", clock->now_mono())) << "a chooser opened again does not wait";
  // No task was run for the claim just made, so it is taken back by hand; otherwise the next begin
  // would be refused as already loading.
  shared->loading.erase("ETF");

  fake.clear_injected();
  fake.set_body("/etfs", R"({"data":[{"symbol":"SPY","name":"SPDR S&P 500"},{"symbol":"QQQ"}]})");
  // Six seconds is more than the 5000 ms delay after a first failure.
  clock->advance(6s);
  ASSERT_TRUE(begin_vendor_catalog_load(*shared, "ETF", clock->now_mono()));
  run_task(load_vendor_catalogs_task("ETF", client, cache, shared, clock));
  ASSERT_TRUE(shared->catalogs.contains("ETF"));
  // QQQ came without a name, so its symbol serves as the label.
  EXPECT_EQ(shared->catalogs["ETF"], (std::vector<VendorCatalogItem>{{"SPY", "SPDR S&P 500"}, {"QQQ", "QQQ"}}));
  EXPECT_FALSE(shared->failed.contains("ETF"));
  EXPECT_FALSE(begin_vendor_catalog_load(*shared, "ETF", clock->now_mono())) << "loaded once per process";
  const auto entries = vendor_catalog_entries("ETF", shared->catalogs["ETF"]);
  EXPECT_EQ(entries[0].asset_class, "ETF");
  EXPECT_EQ(entries[0].name, "SPDR S&P 500");
}

// The task is called directly here, so the test raises busy itself. The task must lower it after a
// failure too, or no further search could start.
TEST_F(VendorCatalogTasks, SearchReplacesHitsAndAFailureKeepsThem) {
  auto search = std::make_shared<SymbolSearchShared>();
  fake.set_body("/symbol_search", R"({"data":[{"symbol":"AAPL","instrument_name":"Apple Inc","exchange":"NASDAQ",
      "instrument_type":"Common Stock"},{"symbol":"BTC/USD","instrument_type":"Digital Currency"}],"status":"ok"})");
  search->busy = true;
  run_task(symbol_search_task("aapl", client, search));
  EXPECT_FALSE(search->busy.load());
  ASSERT_EQ(search->results.size(), 2u);
  EXPECT_EQ(search->results[0].asset_class, "STOCK");
  EXPECT_EQ(search->results[0].venue, "NASDAQ");
  // A hit without a name is kept with an empty one, unlike the catalog items, which fall back to
  // the symbol.
  EXPECT_EQ(search->results[1].name, "");
  EXPECT_EQ(search->results[1].asset_class, "FOREX");
  EXPECT_EQ(fake.server().requests().back().param("outputsize"), "60");

  fake.inject("/symbol_search", testing::Reply{200, R"({"code":400,"message":"bad","status":"error"})"}, 10);
  search->busy = true;
  run_task(symbol_search_task("zz", client, search));
  EXPECT_FALSE(search->busy.load());
  EXPECT_EQ(search->results.size(), 2u) << "the previous hits stay";
}

// Goes through spawn_vendor_symbol_search, which sets busy before it returns; that is why the
// second call can be refused at once.
TEST_F(VendorCatalogTasks, OneSymbolSearchAtATime) {
  TwelvedataRuntime vendor;
  vendor.handle = &rt;
  vendor.client = client;
  VendorCatalogHandles handles;
  testing::Reply slow =
      testing::Reply::json(R"({"data":[{"symbol":"AAPL","instrument_type":"Common Stock"}],"status":"ok"})");
  // The delay keeps the first search running while the second is asked for. Without it the first
  // could finish early and the second would be accepted.
  slow.delay = 300ms;
  fake.inject("/symbol_search", slow, 1);
  ASSERT_TRUE(spawn_vendor_symbol_search(vendor, handles, "aapl"));
  EXPECT_FALSE(spawn_vendor_symbol_search(vendor, handles, "msft")) << "busy from the moment the first started";
  EXPECT_TRUE(korvane::testing::wait_until([&] { return !handles.search->busy.load(); }));
  // A single request shows that the refused search was dropped, not queued.
  EXPECT_EQ(fake.server().count("/symbol_search"), 1u);
  // The results were written from a runtime thread, so they are read under the mutex that guards
  // them.
  std::lock_guard lock(handles.search->mutex);
  ASSERT_EQ(handles.search->results.size(), 1u);
  EXPECT_EQ(handles.search->results[0].symbol, "AAPL");
}

}  // namespace
}  // namespace korvane::twelvedata::test
