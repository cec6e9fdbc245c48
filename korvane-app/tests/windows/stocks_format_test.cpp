// The stocks window's figure formatting, palette, in-flight check, market-list cache, IPO
// ranges, text keys and the website check.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/windows/stocks/stocks_loads.h"
#include "korvane-app/windows/stocks/stocks_texts.h"
#include "korvane-app/windows/stocks/stocks_views.h"
#include "korvane-app/windows/stocks/stocks_widgets.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// The unit is picked from the size before rounding, which is why 999999 becomes 1000.0K and not
// 1.00M, and 999.6 becomes 1000 without a suffix. Thousands take one decimal; millions, billions
// and trillions take two. A negative figure picks its unit by magnitude.
TEST(StocksFormat, FinancialFigures) {
  const std::pair<double, const char*> cases[] = {
      {999.6, "1000"},      {999999, "1000.0K"},   {1e12, "1.00T"},    {-2.5e9, "-2.50B"}, {0, "0"},
      {2.5e12, "2.50T"},    {394.33e9, "394.33B"}, {12345, "12.3K"},   {850000, "850.0K"}, {999, "999"},
      {48213000, "48.21M"}, {950, "950"},          {164000, "164.0K"}, {3.1e12, "3.10T"},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(format_financial_figure(x), want) << x;
}

// Statement figures stop at billions, so 2.5e12 reads 2500.00B where the other formatter says
// 2.50T. Thousands take two decimals here, and anything smaller takes four. A missing figure is a
// dash, while a real zero is 0.0000.
TEST(StocksFormat, StatementFigures) {
  const std::pair<std::optional<double>, const char*> cases[] = {
      {std::nullopt, "\xE2\x80\x94"},
      {3.94328e11, "394.33B"},
      {2.5e12, "2500.00B"},
      {12345, "12.35K"},
      {523.1, "523.1000"},
      {0, "0.0000"},
      {-2.75e6, "-2.75M"},
      {-1.5e9, "-1.50B"},
      {1.5e12, "1500.00B"},
      {12.3456789, "12.3457"},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(format_statement_figure(x), want);
}

TEST(StocksFormat, FixedPercentAndDash) {
  EXPECT_EQ(format_fixed(31.456, 2), "31.46");
  EXPECT_EQ(format_fixed(7, 2), "7.00");
  EXPECT_EQ(format_fixed(-1.234, 2), "-1.23");
  EXPECT_EQ(format_fixed(std::nullopt, 2), "\xE2\x80\x94");
  // Percentages arrive as fractions and are multiplied by 100, so 0.2531 reads 25.31%.
  EXPECT_EQ(format_percent(0.2531), "25.31%");
  EXPECT_EQ(format_percent(-0.0412), "-4.12%");
  EXPECT_EQ(format_percent(0.0052), "0.52%");
  EXPECT_EQ(text_or_dash(std::string()), "");
}

// Each derived colour is a weighted mix of two inputs, rounded to the nearest whole number per
// channel; cutting off the fraction would turn 191.5 into 191 and fail the first check.
TEST(StocksPalette, MixesRoundPerChannelAndStayOpaque) {
  const ui::Color text = kit::rgba(230, 230, 230), muted = kit::rgba(120, 120, 120), bg = kit::rgba(20, 20, 20);
  const StocksPalette p = stocks_palette(text, muted, bg, kit::rgba(80, 120, 250));
  EXPECT_EQ(p.text_soft, kit::rgba(192, 192, 192));  // 0.65*230 + 0.35*120 = 191.5
  EXPECT_EQ(p.card_fill, kit::rgba(28, 28, 28));     // 0.04*230 + 0.96*20 = 28.4
  // A tenth of the text colour over the background: 23 + 18 = 41.
  EXPECT_EQ(p.card_fill_alt, kit::rgba(41, 41, 41));
  EXPECT_EQ(p.card_stroke, kit::rgba(58, 58, 58));  // 41.4 + 16.4
  EXPECT_EQ(p.positive, kit::rgba(80, 200, 120));
  // The 0.14 is a mixing weight and not an opacity, so the result keeps full alpha.
  EXPECT_EQ(stocks_mix(kit::rgba(232, 92, 100), 0.14f, bg).a, 255);
}

// Every figure cell is 140 x 36 whatever its texts, and the cells stand 20 points apart in a row
// however wide the window (stretched columns spread them over the width).
TEST(StocksFigureGrid, CellsAreAllTheSameSizeAndTwentyApart) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Market cap", "$2.91T"}, {"P/E", "31.2"}, {"A much longer caption here", "1,234,567,890.12"}, {"Beta", "1.2"}};
  for (float width : {800.0f, 1280.0f, 1920.0f}) {
    SCOPED_TRACE(width);
    // A new GUI for every width, so no column layout carries over from the previous one.
    korvane::testing::HeadlessGui gui{ImVec2(width, 800)};
    const StocksPalette p = stocks_palette_from_style(ui::default_theme());
    ImGuiWindow* host = nullptr;
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width, 400));
      ImGui::Begin("grid", nullptr, ImGuiWindowFlags_NoTitleBar);
      stocks_kpi_grid(p, pairs, "figures");
      host = ImGui::GetCurrentWindow();
      ImGui::End();
    });
    std::vector<ImGuiWindow*> cells;
    // The grid's cells are child windows, listed in the order they were submitted, so cells[i]
    // belongs to pairs[i]. The host pointer is still usable after End because ImGui keeps its
    // windows as long as the context lives.
    for (ImGuiWindow* w : host->DC.ChildWindows)
      if (std::string_view(w->Name).find("kpi_cell") != std::string_view::npos && w->Active) cells.push_back(w);
    // Stops here on a wrong count, since the checks below index up to cells[3].
    ASSERT_EQ(cells.size(), pairs.size());
    for (const ImGuiWindow* w : cells) {
      EXPECT_EQ(w->Size.x, 140.0f) << w->Name;
      EXPECT_EQ(w->Size.y, 36.0f) << w->Name;
    }
    // Three cells fit in a row, so the fourth starts the next one at the first cell's left edge.
    EXPECT_EQ(cells[0]->Pos.x, cells[3]->Pos.x) << "the second row starts under the first";
    EXPECT_EQ(cells[1]->Pos.x - (cells[0]->Pos.x + 140.0f), 20.0f);
    EXPECT_EQ(cells[2]->Pos.x - (cells[1]->Pos.x + 140.0f), 20.0f);
    EXPECT_EQ(cells[3]->Pos.y - (cells[0]->Pos.y + 36.0f), 10.0f) << "10 points between rows";
  }
}

// A successful begin_load returns a guard that keeps its symbol and kind listed as in flight until
// it is destroyed. A second call for a listed pair returns nothing and adds no entry.
TEST(StocksInFlight, BeginLoadIsExactPerSymbolAndKind) {
  StocksWindowState st;
  auto a = begin_load(st.loads_in_flight, "AAPL", LoadKind::Quote);
  ASSERT_TRUE(a);
  EXPECT_FALSE(begin_load(st.loads_in_flight, "AAPL", LoadKind::Quote));
  EXPECT_EQ(st.loads_in_flight->get().size(), 1u);
  // The guard is a temporary that dies at the end of this statement, so the Profile pair is gone
  // again before the next line.
  EXPECT_TRUE(begin_load(st.loads_in_flight, "AAPL", LoadKind::Profile));  // dropped at once
  // Symbols are compared with their case, so aapl is a pair of its own and may load beside AAPL.
  auto lower = begin_load(st.loads_in_flight, "aapl", LoadKind::Quote);
  EXPECT_TRUE(lower);
  a.reset();
  EXPECT_EQ(st.loads_in_flight->get().size(), 1u) << "only the dropped guard's pair leaves";
  // Once its guard is gone, the same pair can be loaded again.
  EXPECT_TRUE(begin_load(st.loads_in_flight, "AAPL", LoadKind::Quote));
}

TEST(StocksState, StartsEmpty) {
  StocksWindowState st;
  // An empty optional means nothing has been loaded yet, which the views tell apart from a loaded
  // but empty list. Search results are a plain list and simply start with no rows.
  EXPECT_FALSE(st.quote->get());
  EXPECT_FALSE(st.statistics->get());
  EXPECT_FALSE(st.ipo_calendar->get());
  EXPECT_TRUE(st.search_results->get().empty());
  EXPECT_FALSE(st.statements_quarterly);
  EXPECT_EQ(st.active_tab, StocksTab::Overview);
  EXPECT_EQ(st.ipo_window, IpoWindow::Next7Days);
  EXPECT_EQ(st.load_generation->load(), 0u);
}

TEST(StocksMarketLists, KeepSevenMarketsDroppingTheOldestLoad) {
  MarketListCache c;
  const char* codes[] = {"US", "GB", "DE", "FR", "CH", "NL", "CA"};
  // These seven fill the cache exactly, in load order, with US the oldest.
  for (const char* code : codes) market_list_cache_put(c, code, {});
  twelvedata::StockRow apple;
  apple.symbol = "AAPL";
  // After the reload the order is GB, DE, FR, CH, NL, CA, US, so storing JP drops GB. Had US kept
  // its old place, it would have been dropped instead.
  market_list_cache_put(c, "US", {apple});  // a reload moves US to the back
  market_list_cache_put(c, "JP", {});
  EXPECT_EQ(c.lists.size(), 7u);
  EXPECT_FALSE(c.lists.contains("GB"));
  // The reload replaced the empty US list with the new one, rather than just moving its place in
  // the order.
  EXPECT_EQ(c.lists.at("US").size(), 1u);
  EXPECT_EQ(c.recency.back(), "JP");
}

TEST(StocksDates, IpoAndCalendarRanges) {
  const kit::CivilDate day{2026, 3, 15};
  const IpoRange past = ipo_load_range(IpoWindow::Past30Days, day, day);
  EXPECT_EQ(past.start, "2026-02-13");
  EXPECT_EQ(past.end, "2026-03-15");
  EXPECT_EQ(past.label, "past 30 days");
  // Even the Today window loads 90 days ahead, from 15 March to 13 June. Forward windows can
  // therefore share one loaded calendar and filter it when drawn.
  const IpoRange ahead = ipo_load_range(IpoWindow::Today, day, day);
  EXPECT_EQ(ahead.start, "2026-03-15");
  EXPECT_EQ(ahead.end, "2026-06-13");
  EXPECT_EQ(ahead.label, "next 90 days");
  // Adding days carries over both month and year: 16 days finish December and 14 more reach 14
  // January.
  EXPECT_EQ(format_ymd(add_days({2026, 12, 15}, 30)), "2027-01-14");
}

// The list filters by the local day: west of UTC in the evening the local day is a day behind
// UTC, east of it after midnight a day ahead. The load covers both days' windows.
TEST(StocksDates, IpoLoadCoversTheLocalDayEitherSideOfUtc) {
  // The range starts from the earlier of the two days and ends from the later one. With UTC on the
  // 15th and the local day on the 14th, Today runs from 14 March to 13 June, which is 90 days
  // after the 15th. With the local day on the 16th it runs from 15 March to 14 June.
  const kit::CivilDate utc{2026, 3, 15}, west{2026, 3, 14}, east{2026, 3, 16};
  struct Case {
    IpoWindow window;
    kit::CivilDate local;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {IpoWindow::Today, west, "2026-03-14", "2026-06-13"},
      {IpoWindow::Today, east, "2026-03-15", "2026-06-14"},
      {IpoWindow::Next90Days, east, "2026-03-15", "2026-06-14"},
      {IpoWindow::Past30Days, west, "2026-02-12", "2026-03-15"},
      {IpoWindow::Past30Days, east, "2026-02-13", "2026-03-16"},
  };
  for (const Case& c : cases) {
    const IpoRange r = ipo_load_range(c.window, utc, c.local);
    EXPECT_EQ(r.start, c.start) << c.local.day << " " << static_cast<int>(c.window);
    EXPECT_EQ(r.end, c.end) << c.local.day << " " << static_cast<int>(c.window);
  }
}

// Several keys are a block's first key plus an offset, such as a tab's or window's position.
// Inserting or reordering texts inside a block shifts what those offsets name, and the sampled
// entries here catch such a shift.
TEST(StocksTexts, KeysNameTheirEnglishTexts) {
  using namespace stocks_text;
  const std::pair<std::uint16_t, const char*> cases[] = {
      {kMarkets, "MARKETS"},
      {kFirstMarketName + 12, "Brazil"},
      {kLoadingQuote, "Loading quote…"},
      {kFirstTab + 4, "Financials"},
      {kBack, "Back to browse"},
      {kExDividend, "Ex-Dividend"},
      {kNoSplits, "No stock splits on record."},
      {kNoData, "No data."},
      {kFirstIpoWindow + 4, "Past 30 days"},
      {kListings, "listings"},
      {kFirstIpoWindowLabel + 4, "past 30 days"},
      {kNotConnectedHint + 0,
       "Set TWELVEDATA_API_KEY in your .env to enable equities, ETFs, forex, and commodities lookup."},
      {kCommodity, "Commodity"},
      {kFinancingCf, "Financing CF"},
      {kPayDate, "Pay-Date"},
  };
  for (const auto& [key, english] : cases) EXPECT_EQ(ui::english_text(ui::TextKey{key}), english) << key;
}

// An address needs an http or https scheme in either letter case, a host after it and no spaces. A
// bare www name is refused because it has no scheme, and other schemes are refused whatever
// follows them.
TEST(StocksWebsite, OnlyWebAddressesOpen) {
  EXPECT_TRUE(stocks_openable_website("https://www.apple.com"));
  EXPECT_TRUE(stocks_openable_website("HTTP://example.com/x"));
  EXPECT_FALSE(stocks_openable_website("file:///etc/passwd"));
  EXPECT_FALSE(stocks_openable_website("javascript:alert(1)"));
  EXPECT_FALSE(stocks_openable_website("www.apple.com"));
  EXPECT_FALSE(stocks_openable_website("https://a b"));
  EXPECT_FALSE(stocks_openable_website("https://"));
}

}  // namespace
}  // namespace korvane::windows
