// The watchlist panel: number texts, the tint strip, venue labels, rows drawn headless over a
// market double (sorted keys, the empty list), the row menu opening the settings dialog on its
// tab, and the dialog closing on Escape and storing its alpha field.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

TEST(WatchlistText, PriceChangeVolumeAndStrip) {
  // The larger the price, the fewer the decimals: none at 10000, two at 123.456, four at 1.5, six
  // below that. The signed value picks the format, so -2 gets six decimals although 2 would not be
  // that small.
  const std::pair<double, std::string_view> prices[] = {{65000.5, "65000"},
                                                        {10000, "10000"},
                                                        {123.456, "123.46"},
                                                        {1.5, "1.5000"},
                                                        {0.000123456, "0.000123"},
                                                        {-2, "-2.000000"},
                                                        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                                        {std::numeric_limits<double>::infinity(), "inf"}};
  for (const auto& [v, t] : prices) EXPECT_EQ(watchlist_price_text(v), t) << v;
  // The sign is written for zero too, and -0.004 keeps its minus after rounding to 0.00.
  EXPECT_EQ(watchlist_change_text(1.25), "+1.25%");
  EXPECT_EQ(watchlist_change_text(-0.4), "-0.40%");
  EXPECT_EQ(watchlist_change_text(0), "+0.00%");
  EXPECT_EQ(watchlist_change_text(-0.004), "-0.00%");
  EXPECT_EQ(watchlist_change_text(std::numeric_limits<double>::quiet_NaN()), "NaN%");
  // The unit is picked before rounding: 999.6 is still under 1000, so it reads "1000" and not
  // "1.0K".
  const std::pair<double, std::string_view> volumes[] = {{1.23e9, "1.23B"}, {45.6e6, "45.60M"}, {7500, "7.5K"},
                                                         {512, "512"},      {999.6, "1000"},    {1000, "1.0K"},
                                                         {2500000, "2.50M"}};
  for (const auto& [v, t] : volumes) EXPECT_EQ(watchlist_volume_text(v), t) << v;
  // Alpha grows with the size of the change, whatever its sign: 2.5 of 5 is half of 80, so 40. At
  // -7 the ratio is over 1 and is held at the full 80.
  EXPECT_EQ(watchlist_strip_alpha(2.5, 5, 80), 40);
  EXPECT_EQ(watchlist_strip_alpha(-7, 5, 80), 80);
  EXPECT_EQ(watchlist_strip_alpha(0, 5, 80), 0);
  EXPECT_EQ(watchlist_strip_alpha(0.1, 0, 200), 200) << "a strip_max_pct under 0.1 divides by 0.1";
  // The field's float is cut, not rounded, and held within 0 to 255.
  EXPECT_EQ(watchlist_alpha_from_field(254.9f), 254);
  EXPECT_EQ(watchlist_alpha_from_field(300.0f), 255);
  EXPECT_EQ(watchlist_alpha_from_field(-4.0f), 0);
}

TEST(WatchlistText, VenueLabelIsTheSymbolsOwn) {
  // A prefix before the colon is the venue. Without one the symbol's form decides: a crypto pair
  // reads BINANCE, a plain stock symbol STOCK/ETF, a leading $ INDEX.
  EXPECT_EQ(watchlist_venue_label("BTCUSDT"), "BINANCE");
  EXPECT_EQ(watchlist_venue_label("BYBIT:BTCUSDT"), "BYBIT");
  EXPECT_EQ(watchlist_venue_label("BINANCE-FUTURES:ETHUSDT"), "BINANCE-FUTURES");
  EXPECT_EQ(watchlist_venue_label("AAPL"), "STOCK/ETF");
  EXPECT_EQ(watchlist_venue_label("$SPX"), "INDEX");
}

// A market that knows quotes alone; candles, order books and tapes are null for each symbol.
class TickerMarket final : public panels::MarketView {
 public:
  // std::less<> lets quote() look up a string_view without building a std::string. The map is
  // ordered, so walking it backwards gives descending symbols, the opposite of what the panel must
  // show.
  std::map<std::string, feed::SharedQuote, std::less<>> tickers;
  feed::SharedCandleSeries candles(std::string_view) const override { return nullptr; }
  feed::SharedQuote quote(std::string_view s) const override {
    auto it = tickers.find(s);
    return it == tickers.end() ? nullptr : it->second;
  }
  feed::SharedOrderBook order_book(std::string_view) const override { return nullptr; }
  feed::SharedTradeTape tape(std::string_view) const override { return nullptr; }
  std::vector<std::string> ticker_symbols() const override {
    std::vector<std::string> out;
    // Handed out unsorted: the panel sorts.
    for (auto it = tickers.rbegin(); it != tickers.rend(); ++it) out.push_back(it->first);
    return out;
  }
  // With nullopt the symbol is listed and has a slot, but the slot holds no ticker. That differs
  // from an unknown symbol, for which quote() returns null. A second put for a symbol replaces its
  // slot.
  void put(const std::string& symbol, std::optional<feed::Ticker24h> t) {
    auto slot = feed::make_locked<std::optional<feed::Ticker24h>, std::shared_mutex>();
    slot->set(std::move(t));
    tickers[symbol] = slot;
  }
};

const docking::PanelId kList{docking::PanelKind::Watchlist, 0};

// Draws the panel in a bare window. The context is rebuilt for each draw, while `states` and
// `sink` outlive it, so settings and sent requests carry over from frame to frame.
class WatchlistPanel : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  TickerMarket market;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;

  void SetUp() override { services.market = &market; }
  float width = 400;
  void draw() {
    // With the window at the origin, the mouse positions used by the tests are also positions in
    // the panel.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 800));
    ImGui::Begin("wl", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{kList, theme, ui::Language::English, services, states, sink};
    draw_watchlist_panel(ctx);
    ImGui::End();
  }
  // A reference into the stored state under the same id that draw() uses, so a test can change a
  // setting before a draw and read the result after it.
  WatchlistSettings& settings() { return states.get<WatchlistPanelState>(kList).settings; }
  // A secondary click at (100, y); the row menu's window when one opened.
  ImGuiWindow* open_menu(float y) {
    // The click runs draw() as its frame body, and one more frame follows so that the new menu has
    // a size and position to aim at. Null means that y hit no row, or that something other than a
    // single popup is open.
    gui.click(
        ImVec2(100, y), [&] { draw(); }, 1);
    gui.run_frame([&] { draw(); });
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.Size == 1 ? g.OpenPopupStack[0].Window : nullptr;
  }
};

TEST_F(WatchlistPanel, RowsFollowTheTickersAndTheMenuOpensTheDialogOnItsTab) {
  market.put("BTCUSDT", feed::Ticker24h{"BTCUSDT", 65000, 1.25, 66000, 64000, 1.2e9});
  // A symbol without a ticker must still get its row.
  market.put("BINANCE:ETHUSDT", std::nullopt);
  market.put("AAPL", feed::Ticker24h{"AAPL", 187.5, -0.4, 190, 185, 5e7});
  gui.run_frame([&] { draw(); });
  // Down the panel: a secondary click opens a row's menu; its first item, "Open Chart", sends
  // that row's symbol, so the symbols come out in row order.
  std::vector<std::string> order;
  // Rows are found by probing in steps of 6, so the test doesn't depend on the exact header or row
  // height.
  for (float y = 30; y < 300; y += 6) {
    ImGuiWindow* menu = open_menu(y);
    if (!menu) continue;
    // Probing from the top in steps of 3 reaches the first item before the others. take() hands
    // over what was pushed and leaves the sink empty, so front() is this row's symbol and not an
    // earlier one.
    for (float my = menu->Pos.y + 2; my < menu->Pos.y + menu->Size.y; my += 3) {
      gui.click(ImVec2(menu->Pos.x + 20, my), [&] { draw(); });
      auto pushed = sink.take<panels::PushLinkedSymbol>();
      if (!pushed.empty()) {
        order.push_back(pushed.front().symbol);
        break;
      }
    }
    y += 30;  // past this row
  }
  EXPECT_EQ(order, (std::vector<std::string>{"AAPL", "BINANCE:ETHUSDT", "BTCUSDT"}));
  // The last item, "Colors…", opens the dialog on the Colors tab.
  ImGuiWindow* menu = nullptr;
  // Whichever row answers first will do, since the dialog's settings belong to the panel and not
  // to a row.
  for (float y = 30; y < 300 && !menu; y += 6) menu = open_menu(y);
  ASSERT_NE(menu, nullptr);
  // The menu ends with its bottom padding, so 6 pixels above that lies within the last item.
  gui.click(ImVec2(menu->Pos.x + 20, menu->Pos.y + menu->Size.y - ImGui::GetStyle().WindowPadding.y - 6),
            [&] { draw(); });
  EXPECT_TRUE(settings().dialog_open);
  EXPECT_EQ(settings().dialog_tab, WatchlistTab::Colors);
}

TEST_F(WatchlistPanel, EmptyListShowsNoSymbolsAndTheDialogClosesOnEscape) {
  gui.run_frame([&] { draw(); });
  EXPECT_TRUE(sink.peek<panels::PushLinkedSymbol>().empty());
  // Setting the flag by hand stands for the menu click. The frame after it checks that drawing the
  // dialog neither closes it nor switches its tab.
  settings().dialog_open = true;
  settings().dialog_tab = WatchlistTab::Colors;
  gui.run_frame([&] { draw(); });
  EXPECT_TRUE(settings().dialog_open);
  EXPECT_EQ(settings().dialog_tab, WatchlistTab::Colors);
  // The key goes down before the frame and up after it, so the draw sees the press.
  gui.key(ImGuiKey_Escape, true);
  gui.run_frame([&] { draw(); });
  gui.key(ImGuiKey_Escape, false);
  EXPECT_FALSE(settings().dialog_open);
}

// Each column heading stands over its values: "Symbol" and "Last" start where the symbols and
// prices start, "Chg%" ends where the changes end, at every width, with and without the table's
// scroll bar (which narrows the rows).
TEST_F(WatchlistPanel, HeadingsStandOverTheirValues) {
  // The right edge of a glyph's ink. X1 - X0 is measured at the font's own size and scaled to the
  // drawn one: 6 wide in a 12 font drawn at 10 gives 5. The glyph must exist in the font, as the
  // lookup has no fallback and its result is read unchecked.
  auto right_of = [](const korvane::testing::DrawnGlyph& g) {
    const ImFontGlyph* fg = g.font->FindGlyphNoFallback(g.code);
    return g.pos.x + (fg->X1 - fg->X0) * g.size / g.font->FontSize;
  };
  for (int rows : {3, 60})
    for (float w : {400.0f, 900.0f}) {
      SCOPED_TRACE(::testing::Message() << rows << " rows, " << w << " wide");
      market.tickers.clear();
      // The two-digit index keeps the symbols equally long, and alternating changes put both signs
      // in the column.
      for (int i = 0; i < rows; ++i)
        market.put(fmt::format("SYM{:02}USDT", i), feed::Ticker24h{"", 65000, i % 2 ? 1.25 : -0.4, 1, 1, 1});
      width = w;
      // The table fits its columns to content seen in earlier frames, so it gets a few frames to
      // settle before glyphs are measured.
      for (int i = 0; i < 3; ++i) gui.run_frame([&] { draw(); });
      std::vector<korvane::testing::DrawnGlyph> heading, symbols, prices, changes;
      for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs()) {
        // The drawn glyphs don't say which column they belong to, so font size tells them apart:
        // 10 for headings, 11.5 for prices, 11 for changes and 12 for symbols. A changed size in
        // the panel must be changed here too.
        if (std::fabs(g.size - 10.0f) < 0.01f) heading.push_back(g);
        if (std::fabs(g.size - 11.5f) < 0.01f) prices.push_back(g);
        if (std::fabs(g.size - 11.0f) < 0.01f) changes.push_back(g);
      }
      // 6 + 4 + 4 letters. Once sorted by x, index 0 is the S of "Symbol", 6 the L of "Last" and
      // the final one the % of "Chg%".
      ASSERT_EQ(heading.size(), 14u) << "Symbol, Last, Chg%";
      std::sort(heading.begin(), heading.end(), [](const auto& a, const auto& b) { return a.pos.x < b.pos.x; });
      // Text of size 12 may also be drawn above the table, so symbols are the glyphs below the
      // heading row. This needs a second pass, after the headings are known.
      for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
        if (std::fabs(g.size - 12.0f) < 0.01f && g.pos.y > heading[0].pos.y) symbols.push_back(g);
      ASSERT_FALSE(symbols.empty());
      ASSERT_FALSE(prices.empty());
      ASSERT_FALSE(changes.empty());
      // Reads front(), so the list must not be empty; the assertions above see to that.
      auto min_x = [](const std::vector<korvane::testing::DrawnGlyph>& v) {
        float x = v.front().pos.x;
        for (const auto& g : v) x = std::min(x, g.pos.x);
        return x;
      };
      // The 1.5 pixels leave room for letters whose ink starts at different offsets.
      EXPECT_NEAR(heading[0].pos.x, min_x(symbols), 1.5f) << "Symbol";
      EXPECT_EQ(heading[6].code, 'L');
      EXPECT_NEAR(heading[6].pos.x, min_x(prices), 1.5f) << "Last";
      float changes_right = 0;
      // The changes are aligned to the right, so their furthest right edge is compared, not where
      // they start.
      for (const auto& g : changes) changes_right = std::max(changes_right, right_of(g));
      EXPECT_EQ(heading.back().code, '%');
      EXPECT_NEAR(right_of(heading.back()), changes_right, 1.5f) << "Chg%";
    }
}

}  // namespace
}  // namespace korvane::windows
