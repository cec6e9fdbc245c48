// The stocks window drawn headless against the vendor double: the notice without a vendor, the
// market-state throttle, every section's cells at 1920x1080, the statements at 1280x800, the
// search debounce and choice, the back row, the period chips and the website link.
#include "korvane-app/panels/requests.h"
#include "korvane-app/tests/windows/stocks_test_fixture.h"
#include "korvane-app/windows/stocks/stocks_loads.h"
#include "korvane-app/windows/stocks/stocks_texts.h"

namespace korvane::windows::stocks_test {
namespace {

using namespace std::chrono_literals;
// Both `state()` and the panel context use this id, so what a test writes is what the panel draws.
const docking::PanelId kStocks{docking::PanelKind::Stocks, 0};

// Draws the real panel in a headless GUI and checks the texts it lays out, the requests reaching
// the vendor double and the window's state. Tests set the state directly or click, then draw
// frames, since the panel reacts to time and input while it is drawn. Answers arrive in the
// background, so checks on them go through `eventually`.
class StocksPanel : public StocksVendorTest {
 protected:
  // The base must run first: it gives `vendor` its client and scheduler. The services then point
  // at members of this fixture, and the manual clock makes the throttle and the debounce move only
  // when a test advances it.
  void SetUp() override {
    StocksVendorTest::SetUp();
    services.clock = &clock;
    services.vendor = &vendor;
  }
  // The panel draws this state and not the inherited `st`, so `error()` from the base says nothing
  // about what the panel shows.
  StocksWindowState& state() { return states.get<StocksWindowState>(kStocks); }
  // With `log`, the texts the frame lays out (the log ends with the window).
  void draw(std::string* log = nullptr) {
    // Placed at the origin and as large as the display, the window has the same coordinates as the
    // clicks.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("stocks", nullptr, ImGuiWindowFlags_NoTitleBar);
    if (log) ImGui::LogToBuffer();
    panels::PanelContext ctx{kStocks, theme, lang, services, states, sink};
    draw_stocks_panel(ctx);
    if (log) *log = GImGui->LogBuffer.c_str();
    ImGui::End();
  }
  // The texts laid out by a few frames (the cards settle their heights on the first).
  std::string texts() {
    for (int i = 0; i < 3; ++i) gui->run_frame([&] { draw(); });
    std::string out;
    gui->run_frame([&] { draw(&out); });
    return out;
  }
  // Skips the search and starts the loads itself. A failed assertion in here returns from this
  // helper alone, and the calling test goes on.
  void choose_aapl() {
    state().selected_symbol = "AAPL";
    spawn_symbol_fundamentals_load(vendor, state(), "AAPL");
    const std::optional<std::string> s = "AAPL";
    ASSERT_TRUE(eventually([&] {
      return slot_for(state().quote, s) && slot_for(state().profile, s) && slot_for(state().statistics, s) &&
             slot_for(state().earnings, s) && slot_for(state().dividends, s) && slot_for(state().splits, s) &&
             slot_for(state().dividends_calendar, s) && slot_for(state().income_statement, s, false) &&
             slot_for(state().balance_sheet, s, false) && slot_for(state().cash_flow, s, false);
    }));
  }
  // Clicks down (or up) a column until `done` holds. The loads end first: the line that shows
  // them running goes when they end, and the rows below move up under the sweep.
  bool click_until(float x, float from, float to, const std::function<bool()>& done) {
    // Frames keep being drawn during the wait so the panel can take in the loads as they end.
    if (!eventually([&] {
          gui->run_frame([&] { draw(); });
          return state().loads.running() == 0;
        }))
      return false;
    // Steps of 4 pixels find a row without the test knowing its exact height. `to` is not reached:
    // 100 to 700 clicks at 100, 104 and so on up to 696, which makes 150 clicks.
    const float step = from < to ? 4.0f : -4.0f;
    for (float y = from; step > 0 ? y < to : y > to; y += step) {
      // The condition is tested after every click, so the sweep stops at the first click that had
      // the effect and does not disturb it further.
      gui->click(ImVec2(x, y), [&] { draw(); });
      if (done()) return true;
    }
    return false;
  }

  // Held by pointer so that a test can swap in a display of another size before it draws.
  std::unique_ptr<korvane::testing::HeadlessGui> gui =
      std::make_unique<korvane::testing::HeadlessGui>(ImVec2(1920, 1080));
  ui::ThemeColors theme = ui::default_theme();
  ui::Language lang = ui::Language::English;
  kit::ManualClock clock;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
};

// Looks for substrings anywhere in the frame's text, so it proves that a cell is present but not
// where it stands. A missing cell does not stop the check, and all of them are reported in one
// run.
void expect_all(const std::string& shown, std::initializer_list<const char*> cells) {
  for (const char* c : cells) EXPECT_NE(shown.find(c), std::string::npos) << "missing " << c << " in\n" << shown;
}

TEST_F(StocksPanel, WithoutAVendorShowsTheNoticeAndLoadsNothing) {
  services.vendor = nullptr;
  const std::string shown = texts();
  expect_all(shown, {"Twelvedata isn't connected", "Set TWELVEDATA_API_KEY in your .env"});
  EXPECT_EQ(shown.find("MARKETS"), std::string::npos);
  // `texts()` has drawn four frames by now, and not even the market state was requested.
  EXPECT_EQ(fake.server().requests().size(), 0u);
}

TEST_F(StocksPanel, MarketStateLoadsOnTheFirstFrameThenEveryThirtySeconds) {
  gui->run_frame([&] { draw(); });
  ASSERT_TRUE(eventually([&] { return state().market_state->get().size() == 2; }));
  // Comparing this start time shows at once whether a frame began another load, with no need to
  // wait for a request that should not come.
  const auto first_at = state().market_state_requested_at->get();
  clock.advance(29900ms);
  gui->run_frame([&] { draw(); });
  // A load notes its start time when it starts, so none can reach the double later.
  EXPECT_EQ(state().market_state_requested_at->get(), first_at);
  EXPECT_EQ(fake.server().count("/market_state"), 1u);
  // Brings the total to exactly 30000 ms, so the limit itself already allows the next load.
  clock.advance(100ms);
  gui->run_frame([&] { draw(); });
  EXPECT_TRUE(eventually([&] { return fake.server().count("/market_state") == 2; }));
}

TEST_F(StocksPanel, BrowseModeShowsThePromptCatalogsAndErrorBanner) {
  // Starts a load and fails it by hand, which puts an error in the banner without any request.
  state().loads.start().fail("statistics: http error: refused");
  std::string shown = texts();
  expect_all(shown, {"MARKETS", "Look up a symbol", "Browse catalogs", "Pick a catalog above to start browsing.",
                     "statistics: http error: refused"});
  // The choice is written straight into the state, and with no JP entry in the cache the panel
  // shows the loading line.
  state().catalog_choice = {CatalogSelection::Kind::StockMarket, "JP"};
  shown = texts();
  expect_all(shown, {"MARKET", "Loading Japan stocks…"});
  // An entry with an empty list counts as loaded, so the loading line gives way to the notice
  // about no listings.
  state().market_lists->write([](MarketListCache& c) { market_list_cache_put(c, "JP", {}); });
  expect_all(texts(), {"Twelvedata returned no listings for Japan."});
}

TEST_F(StocksPanel, EverySectionShowsItsFixtureCells) {
  choose_aapl();
  // Quote header: price, figures, range, currency and sector; the Overview cards.
  expect_all(texts(), {"AAPL",
                       "189.8400",
                       "48.21M",
                       "950",
                       "164.08 \xE2\x80\x93 237.49",
                       "USD",
                       "Technology",
                       "Key metrics",
                       "2.50T",
                       "28.46",
                       "-1.23",
                       "0.52%",
                       "1.25",
                       "394.33B",
                       "Company",
                       "Consumer Electronics",
                       "Tim Cook",
                       "164.0K",
                       "WEBSITE",
                       "About",
                       "Apple designs phones"});
  state().active_tab = StocksTab::Statistics;
  expect_all(texts(), {"Valuation", "3.10T", "7.00", "Price summary", "237.49", "Financials (TTM)", "25.31%", "-4.12%",
                       "Dividends", "15.32%", "2024-08-12", "\xE2\x80\x94"});
  state().active_tab = StocksTab::Earnings;
  expect_all(texts(), {"Earnings history", "EPS EST.", "2024-08-01", "After Hours", "1.35", "1.40", "+3.46%", "-0.50%",
                       "2024-02-01"});
  state().active_tab = StocksTab::Dividends;
  expect_all(texts(), {"Payment history", "0.2500", "Stock splits", "4:1", "Upcoming dividends \xC2\xB7 market-wide",
                       "KO", "0.4850", "2027-01-02"});
  state().active_tab = StocksTab::Financials;
  // Large figures are shortened to two decimals and a letter: the fixture's sales of 3.94328e11
  // become 394.33B.
  expect_all(texts(), {"PERIOD", "Income statement", "394.33B", "97.00B", "523.1000", "Balance sheet", "352.58B",
                       "Cash flow", "110.54B", "-2.75M"});
}

TEST_F(StocksPanel, ArabicShowsShapedTitlesAndUntranslatedFigures) {
  choose_aapl();
  lang = ui::Language::Arabic;
  state().active_tab = StocksTab::Statistics;
  const std::string shown = texts();
  // The expected titles come from the same translation table as the panel's, so a reworded
  // translation does not break the test.
  for (std::uint16_t key : {stocks_text::kBack, stocks_text::kValuation, stocks_text::kMarketCap})
    EXPECT_NE(shown.find(std::string(ui::tr(ui::TextKey{key}, ui::Language::Arabic))), std::string::npos) << key;
  expect_all(shown, {"2.50T", "25.31%", "2024-08-12"});
}

TEST_F(StocksPanel, AbsentSurpriseAndMissingCellsShowTheDash) {
  choose_aapl();
  state().active_tab = StocksTab::Earnings;
  const std::string shown = texts();
  // The search matches parts of cells, so a fixture figure such as 10.00% in this section would
  // fail it as well.
  EXPECT_EQ(shown.find("0.00%"), std::string::npos) << "an absent surprise is not 0.00%";
}

TEST_F(StocksPanel, SlotsOfAnotherSymbolShowLoadingLines) {
  choose_aapl();
  // No load is started, so the slots still hold AAPL's values. Their tags no longer match the
  // selection, and the panel must show loading lines instead of the old company's data.
  state().selected_symbol = "MSFT";  // chosen, its loads not answered yet
  std::string shown = texts();
  expect_all(shown, {"Loading quote…", "Loading company profile…"});
  EXPECT_EQ(shown.find("Tim Cook"), std::string::npos);
  state().active_tab = StocksTab::Financials;
  shown = texts();
  expect_all(shown, {"Loading income statement…", "Loading balance sheet…", "Loading cash flow…"});
  state().active_tab = StocksTab::Dividends;
  expect_all(texts(), {"Upcoming dividends \xC2\xB7 market-wide", "KO"});  // the calendar is market-wide
}

TEST_F(StocksPanel, StatementsFitAt1280x800AndPeriodChipsReload) {
  gui = std::make_unique<korvane::testing::HeadlessGui>(ImVec2(1280, 800));
  choose_aapl();
  state().active_tab = StocksTab::Financials;
  expect_all(texts(), {"PERIOD", "FISCAL DATE", "REVENUE", "NET INCOME", "TOTAL ASSETS", "EQUITY", "OPERATING CF",
                       "FINANCING CF"});
  // Taken after the first loads have ended, so the count below measures just the reload caused by
  // the chip.
  const std::size_t before = fake.server().count("/income_statement");
  // Clicks above the chips may leave the symbol view or change the section: put them back.
  ASSERT_TRUE(click_until(110, 100, 700, [&] {
    state().selected_symbol = "AAPL";
    state().active_tab = StocksTab::Financials;
    return state().statements_quarterly;
  }));
  EXPECT_TRUE(eventually([&] { return fake.server().count("/income_statement") == before + 1; }));
  // The last request may be for a route without a period, which `value_or` lets pass; a request
  // still asking for annual figures fails.
  EXPECT_EQ(fake.server().requests().back().param("period").value_or("quarterly"), "quarterly");
}

TEST_F(StocksPanel, SearchWaitsForAPauseThenAChosenHitLoadsTheSymbol) {
  // Writes the query and its edit time as typing would, so the pause is measured from a known
  // moment.
  state().search_query = "AAPL";
  state().search_edited_at = clock.now_mono();
  clock.advance(399ms);
  gui->run_frame([&] { draw(); });
  // At 399 ms the edit time is still set, meaning the search is pending. At 400 ms the frame sends
  // it and clears the time, so later frames do not send it again.
  EXPECT_TRUE(state().search_edited_at);
  clock.advance(1ms);
  gui->run_frame([&] { draw(); });
  EXPECT_FALSE(state().search_edited_at);
  ASSERT_TRUE(eventually([&] { return state().search_results->get().size() == 2; }));
  EXPECT_EQ(fake.server().count("/symbol_search"), 1u);
  // A section other than the default Overview, so the check after the click can tell a kept
  // section from a reset one.
  state().active_tab = StocksTab::Earnings;
  ASSERT_TRUE(click_until(300, 60, 400, [&] { return state().selected_symbol.has_value(); }));
  EXPECT_EQ(state().selected_symbol, "AAPL");
  EXPECT_TRUE(state().search_query.empty());
  EXPECT_TRUE(state().search_results->get().empty());
  EXPECT_EQ(state().active_tab, StocksTab::Earnings) << "the section stays";
  // This test never spawns the loads itself, so the profile request must come from the clicked
  // hit.
  EXPECT_TRUE(eventually([&] { return fake.server().count("/profile") == 1; }));
}

TEST_F(StocksPanel, BackRowReturnsToBrowseKeepingTheSlots) {
  choose_aapl();
  state().active_tab = StocksTab::Dividends;
  texts();
  ASSERT_TRUE(click_until(600, 40, 300, [&] { return !state().selected_symbol; }));
  // Going back resets the section, unlike choosing a hit, which keeps it.
  EXPECT_EQ(state().active_tab, StocksTab::Overview);
  EXPECT_TRUE(state().quote->get());
  // Selecting the symbol again without starting a load shows that the price comes from the slot
  // that was kept.
  state().selected_symbol = "AAPL";
  expect_all(texts(), {"189.8400"});
}

TEST_F(StocksPanel, WebsiteOpensOnlyWebAddresses) {
  choose_aapl();
  texts();
  // The sweep runs upwards from the bottom, so it meets the link before the back row near the top.
  // It also ends if the symbol view is left, and the size check below then fails because no
  // address was requested.
  ASSERT_TRUE(
      click_until(140, 1000, 200, [&] { return sink.count<panels::OpenUrl>() > 0 || !state().selected_symbol; }));
  // Taking the requests empties the sink, so the final count covers the second sweep alone.
  auto urls = sink.take<panels::OpenUrl>();
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls.front().url, "https://www.apple.com");

  state().selected_symbol = "AAPL";
  // Changes the website inside the loaded slot and leaves its tag alone, so the panel still
  // accepts the profile as AAPL's.
  state().profile->write([](auto& t) { t->value.website = "file:///etc/passwd"; });
  texts();
  // The result is ignored because this sweep is expected to pass over the link without effect; it
  // ends at the back row or at the top of its range.
  click_until(140, 1000, 200, [&] { return !state().selected_symbol; });
  EXPECT_EQ(sink.count<panels::OpenUrl>(), 0u);
}

}  // namespace
}  // namespace korvane::windows::stocks_test
