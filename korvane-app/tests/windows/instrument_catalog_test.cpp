// The Instrument Catalog window: the order and filters of its rows, the status words, and the
// window drawn headless against the vendor double (catalog loads, the paused search, a failed
// catalog shown and fetched again when the window opens again, the keys and the chips).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/panels/requests.h"
#include "korvane-app/tests/windows/stocks_test_fixture.h"
#include "korvane-app/windows/instrument_catalog/catalog_filter_bar.h"
#include "korvane-app/windows/instrument_catalog/instrument_catalog_panel.h"
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"

namespace korvane::windows {
namespace {

using feed::CatalogEntry;
using feed::CatalogVenue;
using namespace std::chrono_literals;

// Splits the pair after its third character, so "BTCUSDT" becomes base "BTC" and quote "USDT". A
// longer base would be cut in the wrong place, and a pair under three characters makes substr(3)
// throw.
CatalogEntry venue_row(CatalogVenue venue, std::string pair, bool perp) {
  return feed::catalog_entry(venue, {pair, pair.substr(0, 3), pair.substr(3), perp});
}

// Only the entries are filled in; the rest of the store keeps its defaults, as if no load had run.
std::shared_ptr<feed::VenueCatalogStore> store_with(std::vector<CatalogEntry> entries) {
  auto s = std::make_shared<feed::VenueCatalogStore>();
  s->entries = std::move(entries);
  return s;
}

CatalogEntry hit(std::string symbol, std::string cls) {
  CatalogEntry e;
  e.symbol = std::move(symbol);
  e.asset_class = std::move(cls);
  return e;
}

std::vector<std::string> symbols_of(const std::vector<CatalogEntry>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.symbol);
  return out;
}

// A symbol that is absent gives v.size(), which compares as later than every listed row.
std::size_t index_of(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<std::size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

// Tests build_catalog_rows on hand-made sources, with no window and no network.
class InstrumentCatalogRows : public ::testing::Test {
 protected:
  // AAPL is put in the vendor's stocks although the popular list has it too, which gives the
  // duplicate check something to hide. ZZZZ and SPYX come from the vendor alone and mark where its
  // rows begin and end.
  void SetUp() override {
    src.popular = market::suggested_symbols();
    src.agg = &agg;
    src.stores[0] = store_with({venue_row(CatalogVenue::Binance, "BTCUSDT", false)});
    // The same pair as spot and as perpetual: the two rows differ in the flag, and the perpetual
    // is listed as "OKX-SWAP:BTCUSDT".
    src.stores[1] =
        store_with({venue_row(CatalogVenue::Okx, "BTCUSDT", false), venue_row(CatalogVenue::Okx, "BTCUSDT", true)});
    src.vendor["STOCK"] = {{"AAPL", "Apple Inc · NASDAQ"}, {"ZZZZ", "Zeta Corp · NASDAQ"}};
    src.vendor["ETF"] = {{"SPYX", "Sustainable S&P"}};
  }
  // The defaults ask for the All tab with no exchange filter. Market 2 lets spot and perpetual
  // rows through; in the cases below, 1 keeps OKX's perpetual and drops its spot pair.
  std::vector<CatalogEntry> rows(std::string query, std::string cls = "", std::uint8_t market = 2,
                                 std::string venue = "") {
    return build_catalog_rows({std::move(query), std::move(cls), market, std::move(venue)}, src);
  }
  // src.agg points at this vector, so it has to live as long as the fixture. Spot comes first, and
  // the tests rely on that order.
  std::vector<market::VenueSymbol> agg{{"BTCUSDT", "BTC", "USDT", false}, {"BTCUSDT", "BTC", "USDT", true}};
  CatalogRowSources src;
};

TEST_F(InstrumentCatalogRows, AllTabListsPopularThenAggregatedThenExchangesThenVendorEachSymbolOnce) {
  const auto all = symbols_of(rows(""));
  ASSERT_GE(all.size(), 60u);
  EXPECT_EQ(all.front(), "AAPL");
  for (std::size_t i = 0; i < 60; ++i) EXPECT_NE(all[i], "BTC") << "crypto popular rows are never listed";
  const std::string agg_spot = feed::catalog_entry(CatalogVenue::Agg, agg[0]).symbol;
  // The popular rows take indices 0 to 59, so index 60 is the first aggregated one.
  EXPECT_EQ(all[60], agg_spot);
  EXPECT_LT(index_of(all, agg_spot), index_of(all, venue_row(CatalogVenue::Binance, "BTCUSDT", false).symbol));
  EXPECT_LT(index_of(all, "OKX-SWAP:BTCUSDT"), index_of(all, "ZZZZ"));
  EXPECT_EQ(std::count(all.begin(), all.end(), "AAPL"), 1) << "the vendor's AAPL hides behind the popular one";
  EXPECT_EQ(all.back(), "SPYX");
}

TEST_F(InstrumentCatalogRows, FiltersAndQueries) {
  // One hit for each rule: a stock, a crypto pair that no case expects to see, and a class that
  // has no tab. With "aapl " the popular walk finds nothing, so the hit AAPL.MX comes first and
  // AAPL follows from the vendor's catalog, which shows that hits are listed before catalog rows.
  src.search_hits = {hit("AAPL.MX", "STOCK"), hit("BTC/USD", "CRYPTO"), hit("ODD", "OTHER")};
  struct Case {
    const char* query;
    const char* cls;
    std::uint8_t market;
    const char* venue;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // The popular row's name matches; the vendor's AAPL is not listed a second time.
      {"apple", "STOCK", 2, "", {"AAPL", "AAPL.MX"}},
      // A trailing space: the popular walk tests the untrimmed text, the later steps find AAPL.
      {"aapl ", "STOCK", 2, "", {"AAPL.MX", "AAPL"}},
      {"", "CRYPTO", 1, "okx", {"OKX-SWAP:BTCUSDT"}},
      {"", "CRYPTO", 0, "binance", {"BINANCE:BTCUSDT"}},
      {"btc",
       "CRYPTO",
       2,
       "agg",
       {feed::catalog_entry(CatalogVenue::Agg, agg[0]).symbol, feed::catalog_entry(CatalogVenue::Agg, agg[1]).symbol}},
      // Indices list no vendor catalog and no hits of other classes.
      {"", "INDEX", 2, "", {"SPX", "NDX", "DJI", "RUT", "VIX", "FTSE", "DAX", "N225", "HSI"}},
      // The last search's hits stay whatever the query; "OTHER" hits only on the All tab.
      {"odd", "", 2, "", {"AAPL.MX", "ODD"}},
      {"odd", "STOCK", 2, "", {"AAPL.MX"}},
      {"sustainable", "ETF", 2, "", {"SPYX"}},
  };
  for (const Case& c : cases) {
    auto got = symbols_of(rows(c.query, c.cls, c.market, c.venue));
    if (std::string(c.venue) == "binance") {
      // Binance's symbols carry no prefix of their own; compare with the store's row.
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], src.stores[0]->entries[0].symbol);
      continue;
    }
    EXPECT_EQ(got, c.expected) << "query '" << c.query << "' class " << c.cls << " venue " << c.venue;
  }
  // Crypto and Indices refuse vendor catalogs of other classes, while the empty class of the All
  // tab admits them.
  EXPECT_FALSE(vendor_class_allowed("CRYPTO", "STOCK"));
  EXPECT_FALSE(vendor_class_allowed("INDEX", "ETF"));
  EXPECT_TRUE(vendor_class_allowed("", "FOREX"));
}

TEST(InstrumentCatalogStatus, NamesWhatLoadsInTheLanguage) {
  using ui::Language;
  // The parts are joined in a fixed order, the search first and then the catalogs, with one
  // "loading" for the whole list of classes.
  EXPECT_EQ(catalog_status_text(true, false, {"STOCK", "FOREX"}, Language::English),
            "searching Twelvedata \u00B7 loading stocks \u00B7 forex pairs catalog\u2026");
  EXPECT_EQ(catalog_status_text(false, true, {}, Language::English), "loading Binance pairs\u2026");
  // "OTHER" has no label of its own and falls back to the plain word for a catalog. In French the
  // noun stands before the list, so the sentence is not the English word order with words swapped.
  EXPECT_EQ(catalog_status_text(false, false, {"ETF", "OTHER"}, Language::French),
            "chargement du catalogue ETF \u00B7 catalogue\u2026");
}

// The window against the vendor double; no exchange list is fetched (the stores stay as they are).
class InstrumentCatalogPanel : public stocks_test::StocksVendorTest {
 protected:
  // The base class is set up first, and the bodies are in place before a frame can start a load.
  // The handles and the services share one manual clock, so advancing it moves the search pause
  // and the back-off together.
  void SetUp() override {
    StocksVendorTest::SetUp();
    fake.set_body("/etfs", R"({"data":[{"symbol":"SPYX","name":"Sustainable S&P"}]})");
    fake.set_body("/forex_pairs",
                  R"({"data":[{"symbol":"EUR/USD","currency_group":"Major","currency_base":"Euro",
                      "currency_quote":"US Dollar"}]})");
    handles.clock = clock_handle;
    services.clock = clock_handle.get();
    services.vendor = &vendor;
    services.vendor_catalogs = &handles;
    state().start_venue_fetches = [](net::Runtime&, std::shared_ptr<const kit::Clock>) {};
  }
  // The reference is fetched anew on each call because erasing the panel's state, as the reopening
  // test does, would leave a kept one dangling.
  InstrumentCatalogState& state() { return states.get<InstrumentCatalogState>(kPanel); }
  // Must run inside a GUI frame. The window fills the display from its origin, so the click sweeps
  // can use plain screen coordinates.
  void draw(std::string* log = nullptr) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("catalog", nullptr, ImGuiWindowFlags_NoTitleBar);
    if (log) ImGui::LogToBuffer();
    panels::PanelContext ctx{kPanel, theme, lang, services, states, sink};
    draw_instrument_catalog_panel(ctx);
    // Copied before End(), because ImGui finishes the log there and clears its buffer.
    if (log) *log = GImGui->LogBuffer.c_str();
    ImGui::End();
  }
  // This draws a real frame, so it can start loads and change state just as frame() does.
  std::string texts() {
    std::string out;
    gui->run_frame([&] { draw(&out); });
    return out;
  }
  void frame() {
    gui->run_frame([&] { draw(); });
  }
  // Looks at the rows built by the last draw, not at what is visible on screen; after a filter
  // change a frame has to run first.
  bool has_row(const std::string& symbol) {
    return std::any_of(state().rows.begin(), state().rows.end(), [&](const auto& e) { return e.symbol == symbol; });
  }
  // The key goes down in one frame and up in the next. Without the release, a second press of the
  // same key would look like one long hold.
  void press(ImGuiKey key) {
    gui->key(key, true);
    frame();
    gui->key(key, false);
    frame();
  }

  // Members are destroyed in reverse order, so the services go before the handles and the clock
  // they point to.
  const docking::PanelId kPanel{docking::PanelKind::InstrumentCatalog, 0};
  std::shared_ptr<kit::ManualClock> clock_handle = std::make_shared<kit::ManualClock>();
  twelvedata::VendorCatalogHandles handles;
  std::unique_ptr<korvane::testing::HeadlessGui> gui =
      std::make_unique<korvane::testing::HeadlessGui>(ImVec2(1920, 1080));
  ui::ThemeColors theme = ui::default_theme();
  ui::Language lang = ui::Language::English;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
};

TEST_F(InstrumentCatalogPanel, LoadsEachVendorCatalogOnceAndListsItsRows) {
  frame();
  // The rows alone can show before every load has reached the double: wait for the loads too.
  ASSERT_TRUE(eventually([&] {
    // Drawing is part of the condition, since it is the panel's frames that start the loads and
    // fill the rows.
    frame();
    return handles.catalogs->loading_count() == 0 && has_row("MSFT") && has_row("SPYX") && has_row("EUR/USD") &&
           has_row("XYZ/USD");
  }));
  // Further frames after everything has loaded would expose a catalog that is requested again on
  // each draw.
  for (int i = 0; i < 5; ++i) frame();
  for (const char* path : {"/stocks", "/etfs", "/forex_pairs", "/commodities"})
    EXPECT_EQ(fake.server().count(path), 1u) << path;
  const std::string shown = texts();
  EXPECT_NE(shown.find("INSTRUMENT CATALOG"), std::string::npos) << shown;
}

TEST_F(InstrumentCatalogPanel, IndicesLoadNoVendorCatalog) {
  state().catalog_class_filter = "INDEX";
  for (int i = 0; i < 3; ++i) frame();
  // A load is marked as loading when it starts, so none can reach the double later.
  EXPECT_EQ(handles.catalogs->loading_count(), 0u);
  EXPECT_EQ(fake.server().requests().size(), 0u);
  // The nine popular indices, SPX to HSI, and nothing else.
  EXPECT_EQ(state().rows.size(), 9u);
}

TEST_F(InstrumentCatalogPanel, SearchesOnceTheQueryHasRestedAndNeverTheSameTextTwice) {
  state().catalog_class_filter = "INDEX";  // no catalog loads: only searches reach the double
  // Sets the text and the edit time together, as typing would; the pause is measured from that
  // time.
  auto type = [&](std::string text) {
    state().catalog_query = std::move(text);
    state().catalog_last_edit = clock_handle->now_mono();
  };
  type("a");
  // 400 ms is longer than the pause, so it is the length of "a" that holds this search back.
  clock_handle->advance(400ms);
  frame();
  type("aa");
  clock_handle->advance(300ms);
  frame();
  // A search is marked busy when it starts, so none can reach the double later.
  EXPECT_FALSE(handles.search->busy.load()) << "one byte, then a pause shorter than 350 ms";
  EXPECT_EQ(fake.server().count("/symbol_search"), 0u);
  // 300 + 50 ms is exactly 350 ms since the edit, so the limit itself already counts as rested.
  clock_handle->advance(50ms);
  frame();
  ASSERT_TRUE(eventually([&] { return !handles.search->busy.load(); }));
  EXPECT_EQ(fake.server().count("/symbol_search"), 1u);
  EXPECT_EQ(state().catalog_last_search, "aa");
  type("aa");
  // A full second is well past the pause, which leaves the repeated text as the reason for no
  // search.
  clock_handle->advance(1s);
  frame();
  EXPECT_FALSE(handles.search->busy.load()) << "the text of the last search is not searched again";
  EXPECT_EQ(fake.server().count("/symbol_search"), 1u);
  // The hits stay listed on the All tab whatever the query.
  state().catalog_class_filter = "";
  state().catalog_query = "AAPL.MX";
  frame();
  EXPECT_TRUE(has_row("AAPL.MX"));
}

TEST_F(InstrumentCatalogPanel, AFailedCatalogIsShownAndFetchedAgainWhenTheWindowOpensAgain) {
  fake.set_body("/etfs", R"({"code":400,"message":"bad request","status":"error"})");
  state().catalog_class_filter = "ETF";
  ASSERT_TRUE(eventually([&] {
    frame();
    // Taken after frame(), so the panel is never drawn while the test holds the mutex that guards
    // the failed set.
    std::lock_guard lock(handles.catalogs->mutex);
    return handles.catalogs->failed.contains("ETF");
  }));
  const std::string shown = texts();
  EXPECT_NE(shown.find("Could not load the ETFs catalog"), std::string::npos) << shown;
  state().catalog_class_filter = "CRYPTO";
  EXPECT_EQ(texts().find("Could not load"), std::string::npos) << "a tab that lists no ETFs does not mention them";
  state().catalog_class_filter = "ETF";
  // The clock is not advanced, so these frames all fall within the back-off.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(handles.catalogs->loading_count(), 0u) << "not again within its back-off while the window stays open";
  EXPECT_EQ(fake.server().count("/etfs"), 1u);

  // Closed and opened again: the catalog is asked for at once.
  fake.set_body("/etfs", R"({"data":[{"symbol":"SPYX","name":"Sustainable S&P"}]})");
  // Erasing the state stands for closing the window. The handles survive and still remember the
  // failure, so the new fetch comes from the opening and not from time passing.
  states.erase(kPanel);
  // The replacement set in SetUp went with the old state and has to be put back before the first
  // frame.
  state().start_venue_fetches = [](net::Runtime&, std::shared_ptr<const kit::Clock>) {};
  state().catalog_class_filter = "ETF";
  ASSERT_TRUE(eventually([&] {
    frame();
    return has_row("SPYX");
  }));
  // One request that failed and one after reopening.
  EXPECT_EQ(fake.server().count("/etfs"), 2u);
  EXPECT_EQ(texts().find("Could not load"), std::string::npos);
}

TEST_F(InstrumentCatalogPanel, KeysMoveTheHighlightAndEnterSendsTheSymbolToTheLinkedCharts) {
  // Without a vendor the panel still lists its own rows, and no load can change them while the
  // keys are tested.
  services.vendor = nullptr;
  services.vendor_catalogs = nullptr;
  state().catalog_class_filter = "INDEX";
  frame();
  // Keeps the pointer off the rows, so the highlight moves by keys alone.
  gui->mouse_move(ImVec2(-100, -100));
  // Up on the first row stays at 0 and must not wrap around below it.
  press(ImGuiKey_UpArrow);
  EXPECT_EQ(state().catalog_selected, 0u);
  press(ImGuiKey_DownArrow);
  press(ImGuiKey_DownArrow);
  EXPECT_EQ(state().catalog_selected, 2u);
  press(ImGuiKey_Enter);
  // Two steps down from row 0 reach row 2 of SPX, NDX, DJI. Taking the request also removes it,
  // which the empty result further down depends on.
  const auto chosen = sink.take<panels::PushLinkedSymbol>();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].symbol, "DJI");
  EXPECT_EQ(chosen[0].from, kPanel);
  // Twelve steps from row 2 would reach 14; the highlight stops at 8, the last of nine rows.
  for (int i = 0; i < 12; ++i) press(ImGuiKey_DownArrow);
  EXPECT_EQ(state().catalog_selected, 8u) << "the last row stays highlighted";
  // The highlight was on row 8 when the list became empty, so Enter has to check that a row
  // exists.
  state().catalog_query = "no such thing";
  frame();
  press(ImGuiKey_Enter);
  EXPECT_TRUE(sink.take<panels::PushLinkedSymbol>().empty()) << "Enter on an empty list chooses nothing";
  EXPECT_NE(texts().find("No matches"), std::string::npos);
}

TEST_F(InstrumentCatalogPanel, TheFooterListsMoreRowsOnceItScrollsIntoView) {
  services.vendor = nullptr;
  services.vendor_catalogs = nullptr;
  frame();
  const std::size_t rows = state().rows.size();
  ASSERT_GT(rows, 20u);
  // Ten rows leave the footer visible in the 1080-pixel window. Drawing it adds 100, giving 110 or
  // the number of rows if that is smaller.
  state().catalog_row_limit = 10;
  frame();
  EXPECT_EQ(state().catalog_row_limit, std::min<std::size_t>(110, rows)) << "the footer was in view";
  frame();
  EXPECT_LE(state().catalog_row_limit, rows);
  // A search edit lists 100 rows again.
  state().catalog_row_limit = 400;
  gui->mouse_move(ImVec2(300, 50));
  // Clicks down the window in 4-pixel steps and types after each click, until the text lands in
  // the search box and the limit changes. The test thus needs no exact position for the box.
  for (float y = 30; y < 120 && state().catalog_row_limit == 400; y += 4) {
    gui->click(ImVec2(300, y), [&] { draw(); });
    gui->type_text("x");
    frame();
  }
  EXPECT_EQ(state().catalog_row_limit, 100u);
  // A chip click also brings the limit back to 100; the edit time shows that it was typing that
  // did it here.
  EXPECT_TRUE(state().catalog_last_edit.has_value());
}

TEST_F(InstrumentCatalogPanel, CryptoChipShowsTheMarketAndExchangeRowsAndEveryChipListsAHundredRows) {
  services.vendor = nullptr;
  services.vendor_catalogs = nullptr;
  frame();
  EXPECT_EQ(texts().find("Exchange"), std::string::npos);
  // The chip row is where a click on the first chip ("All") brings the list back to 100 rows.
  state().catalog_row_limit = 400;
  // Zero means not found yet. The sweep stops at the first height where a click resets the limit.
  float row_y = 0;
  for (float y = 20; y < 160 && row_y == 0; y += 3) {
    gui->click(ImVec2(20, y), [&] { draw(); });
    if (state().catalog_row_limit == 100) row_y = y;
  }
  ASSERT_GT(row_y, 0.0f);
  // Clicks along the row until the wanted class is active. Chips on the way are clicked too, so
  // the filter passes through other classes first.
  auto click_chip = [&](const std::string& cls) {
    for (float x = 20; x < 700; x += 8) {
      gui->click(ImVec2(x, row_y), [&] { draw(); });
      if (state().catalog_class_filter == cls) return true;
    }
    return false;
  };
  state().catalog_row_limit = 400;
  ASSERT_TRUE(click_chip("CRYPTO"));
  EXPECT_EQ(state().catalog_row_limit, 100u);
  const std::string shown = texts();
  EXPECT_NE(shown.find("Market"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Exchange"), std::string::npos);
  // Leaving Crypto has to take the exchange row away again.
  ASSERT_TRUE(click_chip("STOCK"));
  EXPECT_EQ(texts().find("Exchange"), std::string::npos);
}

}  // namespace
}  // namespace korvane::windows
