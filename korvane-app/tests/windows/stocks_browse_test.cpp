// The browse card and the catalog browser drawn headless: market chips by card width, class
// and IPO-window chips and their loads, market and commodity rows, and the IPO date groups.
#include "korvane-app/tests/windows/stocks_test_fixture.h"
#include "korvane-app/windows/stocks/stocks_loads.h"
#include "korvane-app/windows/stocks/stocks_views.h"

namespace korvane::windows::stocks_test {
namespace {

// Draws the browse views one frame per call, over state and a vendor client inherited from the
// base fixture. Whatever a frame changes in st is still there for the next call, so a test can
// press in one frame and release in the next.
class StocksBrowse : public StocksVendorTest {
 protected:
  // The catalog browser alone in a window `width` wide; the texts it lays out and its result.
  std::optional<std::string> browser(const CatalogSelection& sel, const kit::CivilDate& today, std::string* log,
                                     float width = 800) {
    // Set inside the frame and returned after it; it stays empty unless a row was chosen in that
    // very frame.
    std::optional<std::string> chosen;
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, 1000));
      ImGui::Begin("browse", nullptr, ImGuiWindowFlags_NoTitleBar);
      // Logging has to start before the content is drawn, since ImGui records only the text laid
      // out after this call.
      if (log) ImGui::LogToBuffer();
      panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
      StocksView v{ctx, palette, ui::Language::English, st, &vendor, std::chrono::steady_clock::now()};
      chosen = stocks_catalog_browser(v, sel, today);
      // Copied before End, because ending the window finishes the log and clears its buffer.
      if (log) *log = GImGui->LogBuffer.c_str();
      ImGui::End();
    });
    return chosen;
  }
  // The browse card in a window `width` wide.
  void card(float width, std::string* log = nullptr) {
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, 1000));
      ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoTitleBar);
      if (log) ImGui::LogToBuffer();
      panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
      StocksView v{ctx, palette, ui::Language::English, st, &vendor, std::chrono::steady_clock::now()};
      browse_card(v);
      if (log) *log = GImGui->LogBuffer.c_str();
      ImGui::End();
    });
  }
  // Fills in just the date and symbol. The date is kept as raw text, so rows with no date or a
  // malformed one can be built too.
  static twelvedata::IpoCalendarRow ipo(std::optional<std::string> date, std::string symbol) {
    twelvedata::IpoCalendarRow r;
    r.date = std::move(date);
    r.symbol = std::move(symbol);
    return r;
  }

  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  StocksPalette palette = stocks_palette(kit::rgba(230, 230, 230), kit::rgba(120, 120, 120), kit::rgba(20, 20, 20),
                                         kit::rgba(80, 120, 250));
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  docking::PanelId id{docking::PanelKind::Stocks, 0};
};

// Each missing text is reported on its own together with the whole log, and the check goes on to
// the remaining texts.
void expect_in(const std::string& log, std::initializer_list<const char*> texts) {
  for (const char* t : texts) EXPECT_NE(log.find(t), std::string::npos) << "missing " << t << " in\n" << log;
}

// Nothing has been loaded into the caches, so each catalog shows its own loading line, while an
// empty selection asks for a choice. The market code US has to appear as the country's name.
TEST_F(StocksBrowse, BodyByCatalogKind) {
  const kit::CivilDate today{2026, 3, 15};
  std::string log;
  browser({}, today, &log);
  expect_in(log, {"Pick a catalog above to start browsing."});
  browser({CatalogSelection::Kind::StockMarket, "US"}, today, &log);
  expect_in(log, {"Loading United States stocks…"});
  browser({CatalogSelection::Kind::Commodities, {}}, today, &log);
  expect_in(log, {"Loading commodities…"});
  browser({CatalogSelection::Kind::IpoCalendar, {}}, today, &log);
  expect_in(log, {"Loading IPO calendar from Twelvedata…"});
}

TEST_F(StocksBrowse, MarketRowsAreClickedAndCappedAt500) {
  // Four times the display limit, with symbols that carry their index, so a chosen symbol tells
  // which row was hit.
  std::vector<twelvedata::StockRow> rows(2000);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].symbol = "S" + std::to_string(i);
  st.market_lists->write([&](MarketListCache& c) { market_list_cache_put(c, "US", rows); });
  const CatalogSelection us{CatalogSelection::Kind::StockMarket, "US"};
  const kit::CivilDate today{2026, 3, 15};
  // Distance from the top of one row to the next: 36 for the row plus the style's vertical
  // spacing.
  const float row = 36 + ImGui::GetStyle().ItemSpacing.y;
  browser(us, today, nullptr);  // the window exists before it can be hovered
  // Two full rows below the padding and 18 into the next one is the middle of the third row, S2.
  gui.mouse_move(ImVec2(100, ImGui::GetStyle().WindowPadding.y + 2 * row + 18));
  // Press and release go into separate frames, and the choice is returned by the frame that sees
  // the release.
  gui.mouse_button(0, true);
  browser(us, today, nullptr);
  gui.mouse_button(0, false);
  EXPECT_EQ(browser(us, today, nullptr), "S2");
  // The last row has no spacing after it, so one gap is subtracted. With a spacing of 4 a row
  // takes 40, and 500 rows come to 19996; all 2000 would be about four times as tall.
  const float content = ImGui::FindWindowByName("browse")->ContentSize.y;
  EXPECT_NEAR(content, 500 * row - ImGui::GetStyle().ItemSpacing.y, 1.0f) << "only the first 500 rows are laid out";
}

TEST_F(StocksBrowse, IpoRowsGroupByDateWithinTheWindow) {
  const kit::CivilDate today{2026, 3, 15};
  // Of the five rows, two fall on today. Tomorrow's row is outside the window, and the rows with
  // no date or with a date not written year first are left out without upsetting the count.
  st.ipo_calendar->set(std::vector<twelvedata::IpoCalendarRow>{ipo("2026-03-16", "TMRW"), ipo("2026-03-15", "NOW1"),
                                                               ipo(std::nullopt, "NODATE"), ipo("15/03/2026", "BAD"),
                                                               ipo("2026-03-15", "NOW2")});
  st.ipo_window = IpoWindow::Today;
  std::string log;
  browser({CatalogSelection::Kind::IpoCalendar, {}}, today, &log);
  expect_in(log, {"2 listings across 1 days", "2026-03-15", "2 listings"});
  EXPECT_EQ(log.find("2026-03-16"), std::string::npos);

  // The window reaches back from 15 March to 13 February. Both held rows miss it, one by lying
  // ahead and one by having no date, yet the message still counts them as returned.
  st.ipo_window = IpoWindow::Past30Days;
  st.ipo_calendar->set(std::vector<twelvedata::IpoCalendarRow>{ipo("2026-05-01", "LATER"), ipo(std::nullopt, "X")});
  browser({CatalogSelection::Kind::IpoCalendar, {}}, today, &log);
  expect_in(log, {"No IPOs in the past 30 days (2026-02-13 \xE2\x86\x92 2026-03-15).",
                  "Twelvedata returned 2 listings total"});
  // A loaded but empty calendar gets its own message, distinct from one whose rows all lie outside
  // the window.
  st.ipo_calendar->set(std::vector<twelvedata::IpoCalendarRow>{});
  browser({CatalogSelection::Kind::IpoCalendar, {}}, today, &log);
  expect_in(log, {"Twelvedata returned 0 listings for the queried range."});
}

TEST_F(StocksBrowse, NarrowCardsChooseTheMarketFromADropDown) {
  st.catalog_choice = {CatalogSelection::Kind::StockMarket, "JP"};
  std::string log;
  // At 230 wide the chosen market appears as code and name in one drop-down label. At 300 that
  // combined label is gone, so the switch lies between these widths.
  card(230, &log);
  expect_in(log, {"MARKET", "JP \xC2\xB7 Japan"});
  card(300, &log);
  EXPECT_EQ(log.find("JP \xC2\xB7 Japan"), std::string::npos) << "wider cards show chips";
}

TEST_F(StocksBrowse, OnlyCrossingIntoThePastWindowReloadsTheIpoCalendar) {
  st.catalog_choice = {CatalogSelection::Kind::IpoCalendar, {}};
  // An empty list still counts as a held calendar. The loop needs this to notice when a forward
  // window wrongly discards it.
  st.ipo_calendar->set(std::vector<twelvedata::IpoCalendarRow>{});
  st.ipo_window = IpoWindow::Today;
  fake.set_body("/ipo_calendar", R"({"ipo_calendar":[]})");
  // Across the WINDOW row from the left: the forward windows come first, then the past one.
  for (float x = 10; x < 800 && st.ipo_window != IpoWindow::Past30Days; x += 5)
    for (float y = 56; y < 110 && st.ipo_window != IpoWindow::Past30Days; y += 5) {
      // Each grid point gets a full click, with a frame for the press and another for the release.
      gui.mouse_move(ImVec2(x, y));
      gui.mouse_button(0, true);
      card(800);
      gui.mouse_button(0, false);
      card(800);
      // A click on the way may hit a chip of another catalog, which would hide the WINDOW row, so
      // the IPO catalog is chosen again before the next point.
      st.catalog_choice = {CatalogSelection::Kind::IpoCalendar, {}};
      if (st.ipo_window != IpoWindow::Past30Days && st.ipo_window != IpoWindow::Today) {
        EXPECT_TRUE(st.ipo_calendar->get().has_value()) << "a forward window keeps the held calendar";
      }
    }
  // Ends the test here if no click reached the past window; otherwise the wait below would only
  // time out.
  ASSERT_EQ(st.ipo_window, IpoWindow::Past30Days);
  // The load runs in the background, so both its request and its stored result are waited for. A
  // count of exactly one also shows that the forward windows sent nothing.
  ASSERT_TRUE(eventually([&] { return fake.server().count("/ipo_calendar") == 1 && st.ipo_calendar->get(); }));
  const auto req = fake.server().requests().back();
  EXPECT_EQ(req.param("start_date"), format_ymd(add_days(utc_today(), -30)));
  EXPECT_EQ(req.param("end_date"), format_ymd(utc_today()));
}

}  // namespace
}  // namespace korvane::windows::stocks_test
