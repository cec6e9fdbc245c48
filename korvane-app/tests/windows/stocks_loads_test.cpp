// The stocks window's loads against the vendor double: every slot filled from its route,
// failures as prefixed error texts, and the symbol and period races.
#include "korvane-app/windows/stocks/stocks_loads.h"
#include "korvane-app/tests/windows/stocks_test_fixture.h"
#include "korvane-core/net/task_census.h"

namespace korvane::windows::stocks_test {
namespace {

using korvane::testing::RecordedRequest;
using korvane::testing::Reply;

// Runs the spawn functions directly on `st`, with no panel drawn, and polls until the answers are
// in the slots. A slot is read through `slot_for` when its tag must match the wanted symbol and
// period, and raw when a test has to see whatever was stored last. The tests on races hold one
// route's answer back, so the outdated answer is sure to arrive after the newer choice.
class StocksLoads : public StocksVendorTest {
 protected:
  // The last argument `false` asks for annual statements, so a slot holding quarterly ones counts
  // as not filled here.
  bool all_filled(const std::string& symbol) {
    const std::optional<std::string> s = symbol;
    return slot_for(st.quote, s) && slot_for(st.profile, s) && slot_for(st.statistics, s) && slot_for(st.earnings, s) &&
           slot_for(st.dividends, s) && slot_for(st.dividends_calendar, s) && slot_for(st.splits, s) &&
           slot_for(st.income_statement, s, false) && slot_for(st.balance_sheet, s, false) &&
           slot_for(st.cash_flow, s, false);
  }
  // Answers one route per symbol: `slow` symbols after a delay.
  void per_symbol(const std::string& path, std::map<std::string, std::string> bodies, std::string slow = {},
                  std::chrono::milliseconds delay = std::chrono::milliseconds(400)) {
    // The handler runs after this helper has returned, so it captures copies of the bodies and the
    // delay, not references.
    fake.server().get(path, [bodies, slow, delay](const RecordedRequest& req) {
      const std::string s = req.param("symbol").value_or("");
      // A symbol without a body gets an empty JSON object, not an error, so an unexpected symbol
      // does not set the window's error.
      Reply r = Reply::json(bodies.count(s) ? bodies.at(s) : "{}");
      if (s == slow) r.delay = delay;
      return r;
    });
  }
};

TEST_F(StocksLoads, SymbolChoiceFillsEverySlotFromItsRoute) {
  st.selected_symbol = "AAPL";
  spawn_symbol_fundamentals_load(vendor, st, "AAPL");
  ASSERT_TRUE(eventually([&] { return all_filled("AAPL"); }));
  const std::optional<std::string> s = "AAPL";
  EXPECT_EQ(slot_for(st.quote, s)->close, 189.84);
  EXPECT_EQ(slot_for(st.profile, s)->CEO, "Tim Cook");
  EXPECT_EQ(slot_for(st.statistics, s)->statistics->valuations_metrics->trailing_pe, 28.456);
  EXPECT_EQ(slot_for(st.earnings, s)->earnings.size(), 3u);
  EXPECT_EQ(slot_for(st.splits, s)->splits.front().from_factor, "4");
  // The entry is KO although the slot is tagged AAPL: the calendar covers the whole market, which
  // is also why its request carries no symbol.
  EXPECT_EQ(slot_for(st.dividends_calendar, s)->front().symbol, "KO");
  EXPECT_EQ(slot_for(st.income_statement, s, false)->income_statement.front().sales, 3.94328e11);
  EXPECT_FALSE(error()) << *error();
  EXPECT_EQ(st.load_generation->load(), 1u);

  // A copy of the log, so `find` walks a list that later requests cannot change.
  const auto requests = fake.server().requests();
  auto find = [&](std::string_view path) {
    for (const RecordedRequest& r : requests)
      if (r.path == path) return r;
    // The lambda must still return something, so a missing route yields an empty request. For the
    // income route the size assertion then ends the test before `query_params` is indexed.
    ADD_FAILURE() << path << " not requested";
    return RecordedRequest{};
  };
  const RecordedRequest income = find("/income_statement");
  ASSERT_EQ(income.query_params.size(), 3u);
  EXPECT_EQ(income.query_params[0].first, "apikey");
  EXPECT_EQ(income.query_params[1].second, "AAPL");
  EXPECT_EQ(income.query_params[2].first, "period");
  EXPECT_EQ(income.query_params[2].second, "annual");
  const RecordedRequest calendar = find("/dividends_calendar");
  EXPECT_TRUE(calendar.param("start_date"));
  // The calendar's window ends 30 days after today, with both days counted in UTC.
  EXPECT_EQ(calendar.param("end_date"), format_ymd(add_days(utc_today(), 30)));
  EXPECT_FALSE(calendar.param("symbol"));

  // One watch command, and none for a symbol already watched.
  auto cmd = commands.try_receive();
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->text, "AAPL");
  // The first choice has already put AAPL in the scheduler's watched set, so this one loads again
  // but sends no second command.
  spawn_symbol_fundamentals_load(vendor, st, "AAPL");
  EXPECT_FALSE(commands.try_receive());
  // Waits for the second choice's loads too, so the test does not end in the middle of them.
  EXPECT_TRUE(eventually([&] { return st.loads_in_flight->get().empty(); }));
}

TEST_F(StocksLoads, FailuresSetThePrefixedErrorAndKeepTheSlot) {
  const std::string not_found = R"({"code":404,"message":"symbol not found","status":"error"})";
  // Seeds the slot with an AAPL tag and an empty value, so the test can tell a kept slot from one
  // the failure cleared.
  st.profile->set(Tagged<twelvedata::CompanyProfile>{"AAPL", false, {}});
  // The final 1 limits the injection to a single answer; later requests to the route get the
  // fixture again.
  fake.inject("/profile", Reply::json(not_found, 404), 1);
  spawn_symbol_fundamentals_load(vendor, st, "AAPL");
  ASSERT_TRUE(eventually([&] { return error().has_value(); }));
  EXPECT_EQ(*error(), "profile: twelvedata api error 404: symbol not found");
  EXPECT_EQ(fake.server().count("/profile"), 1u) << "a final error is not retried";
  EXPECT_TRUE(slot_for(st.profile, std::optional<std::string>("AAPL"))) << "the slot keeps what it held";

  // A failed search keeps the previous hits.
  twelvedata::SymbolSearchResult old;
  old.symbol = "OLD";
  st.search_results->set({old});
  fake.inject("/symbol_search", Reply::json(R"({"code":400,"message":"bad query"})", 400), 1);
  spawn_symbol_search(vendor, st, "ap");
  // The profile failure may still be the reported error at this point, so the wait looks for the
  // new prefix and not just for any error.
  ASSERT_TRUE(eventually([&] { return error() && error()->starts_with("symbol_search: "); }));
  EXPECT_EQ(st.search_results->get().front().symbol, "OLD");
  spawn_symbol_search(vendor, st, "ap");
  // The fixture's two hits replace the one old hit, so a size of 2 marks the successful search.
  ASSERT_TRUE(eventually([&] { return st.search_results->get().size() == 2; }));
}

TEST_F(StocksLoads, SecondSymbolChosenWithinOneLoadNeverShowsTheFirstsData) {
  const std::string first = R"({"symbol":"AAA","name":"First Co","sector":"Energy"})";
  const std::string second = R"({"symbol":"BBB","name":"Second Co","sector":"Health"})";
  per_symbol("/profile", {{"AAA", first}, {"BBB", second}}, "AAA");
  per_symbol("/statistics",
             {{"AAA", R"({"statistics":{"financials":{"revenue_ttm":1}}})"},
              {"BBB", R"({"statistics":{"financials":{"revenue_ttm":2}}})"}},
             "AAA");
  st.selected_symbol = "AAA";
  spawn_symbol_fundamentals_load(vendor, st, "AAA");
  st.selected_symbol = "BBB";
  spawn_symbol_fundamentals_load(vendor, st, "BBB");
  // Watch the slots until AAA's slow answers have come and gone and BBB's are shown.
  auto settled = [&] {
    // Both task counts must reach zero. BBB answers at once and AAA about 400 ms later, so
    // stopping as soon as BBB shows would miss the moment when AAA could overwrite it.
    return net::running_tasks(rt, "stocks profile") + net::running_tasks(rt, "stocks statistics") == 0 &&
           slot_for(st.profile, st.selected_symbol) && slot_for(st.statistics, st.selected_symbol);
  };
  korvane::testing::wait_until([&] {
    // The raw slot is read here: `slot_for` would hide an AAA value behind its tag check, and the
    // test would not notice it had been stored.
    if (auto p = st.profile->get()) {
      EXPECT_EQ(p->symbol, "BBB");
    }
    if (auto shown = slot_for(st.profile, st.selected_symbol)) {
      EXPECT_EQ(shown->name, "Second Co");
    }
    if (auto s = st.statistics->get()) {
      EXPECT_EQ(s->value.statistics->financials->revenue_ttm, 2);
    }
    return settled();
  });
  // The result of `wait_until` is not used above, so the condition is tested again to turn a
  // timeout into a failure.
  ASSERT_TRUE(settled());
  EXPECT_EQ(slot_for(st.profile, st.selected_symbol)->sector, "Health");
  EXPECT_FALSE(slot_for(st.profile, std::optional<std::string>("AAA"))) << "AAA's late answer was dropped";
}

TEST_F(StocksLoads, SameSymbolTwiceStillPublishesTheRunningLoads) {
  // The delay keeps the first profile load running while the second choice is made.
  per_symbol("/profile", {{"AAA", R"({"symbol":"AAA","name":"First Co"})"}}, "AAA");
  spawn_symbol_fundamentals_load(vendor, st, "AAA");
  spawn_symbol_fundamentals_load(vendor, st, "AAA");
  // The second earnings request proves that the second choice did start its loads, so the single
  // profile request below is not just a count taken too early.
  ASSERT_TRUE(eventually([&] { return st.loads_in_flight->get().empty() && fake.server().count("/earnings") == 2; }));
  EXPECT_EQ(fake.server().count("/profile"), 1u) << "the second choice starts no second profile load";
  // The sole profile answer belongs to the first choice. If the second choice made it outdated,
  // the slot would stay empty.
  EXPECT_EQ(slot_for(st.profile, std::optional<std::string>("AAA"))->name, "First Co");
}

TEST_F(StocksLoads, PeriodChangeDropsTheEarlierPeriodsStatements) {
  fake.server().get("/income_statement", [](const RecordedRequest& req) {
    // A request without a period compares unequal to "quarterly" and so gets the slow annual
    // answer.
    const bool quarterly = req.param("period") == "quarterly";
    Reply r = Reply::json(quarterly ? R"({"income_statement":[{"fiscal_date":"Q"}]})"
                                    : R"({"income_statement":[{"fiscal_date":"A"}]})");
    if (!quarterly) r.delay = std::chrono::milliseconds(400);
    return r;
  });
  const std::optional<std::string> s = "AAPL";
  st.selected_symbol = s;
  spawn_symbol_fundamentals_load(vendor, st, "AAPL");
  // `spawn_statement_loads` is given no period and takes it from the state, so the flag has to
  // change before the call.
  st.statements_quarterly = true;
  spawn_statement_loads(vendor, st, "AAPL");
  // The symbol choice and the period change each raise the generation by one, from 0 to 2.
  EXPECT_EQ(st.load_generation->load(), 2u);
  ASSERT_TRUE(eventually([&] { return slot_for(st.income_statement, s, true).has_value(); }));
  // Both periods' loads have ended: the annual answer has come and gone.
  ASSERT_TRUE(eventually([&] { return net::running_tasks(rt, "stocks income statement") == 0; }));
  EXPECT_EQ(slot_for(st.income_statement, s, true)->income_statement.front().fiscal_date, "Q");
  EXPECT_FALSE(slot_for(st.income_statement, s, false)) << "the annual answer came after the change";
}

TEST_F(StocksLoads, CatalogLoadsFillTheBrowserAndNameTheirFailures) {
  fake.set_body("/stocks", R"({"data":[{"symbol":"AAPL","name":"Apple Inc","exchange":"NASDAQ"}]})");
  fake.set_body("/commodities", R"({"data":[{"symbol":"XAU/USD","name":"Gold"}]})");
  spawn_catalog_load(vendor, st, {CatalogSelection::Kind::StockMarket, "US"});
  spawn_catalog_load(vendor, st, {CatalogSelection::Kind::Commodities, {}});
  // The two catalogs load independently and may end in either order, so the wait covers both.
  ASSERT_TRUE(eventually([&] { return st.market_lists->get().lists.contains("US") && st.commodities->get(); }));
  EXPECT_EQ(st.market_lists->get().lists.at("US").front().symbol, "AAPL");
  EXPECT_EQ(st.commodities->get()->front().symbol, "XAU/USD");

  fake.inject("/stocks", Reply::json(R"({"code":403,"message":"plan"})", 403), 1);
  spawn_catalog_load(vendor, st, {CatalogSelection::Kind::StockMarket, "JP"});
  ASSERT_TRUE(eventually([&] { return error().has_value(); }));
  EXPECT_EQ(*error(), "stocks (JP): twelvedata api error 403: plan");
  // A failed market gets no entry at all. An entry with an empty list means something else: the
  // vendor answered and had no listings.
  EXPECT_FALSE(st.market_lists->get().lists.contains("JP"));
}

}  // namespace
}  // namespace korvane::windows::stocks_test
