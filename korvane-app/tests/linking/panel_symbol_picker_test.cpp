#include "korvane-app/linking/panel_symbol_picker.h"

#include <gtest/gtest.h>

#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::linking {
namespace {

using namespace std::chrono_literals;

TEST(SymbolPickerTest, CandidatesAndMatches) {
  PickerSources src;
  src.live_and_chart_symbols = {"BTCUSDT", "ETHUSDT"};
  src.catalogs = {"BTCUSDT", "SOLUSDT"};
  src.aggregated = {{"BTCUSDT", true}, {"ETHUSDT", false}};
  const std::vector<std::string> vendor{"EUR/USD", "ZZZ"};
  const auto c = picker_candidates(src, vendor);
  EXPECT_EQ(builtin_tickers().size(), 131u);
  EXPECT_EQ(std::count(c.begin(), c.end(), "BTCUSDT"), 1);  // two sources, listed once
  EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
  EXPECT_NE(std::find(c.begin(), c.end(), "AGG-PERP:BTCUSDT"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "AGG:ETHUSDT"), c.end());
  EXPECT_EQ(c.size(), 131u + 3u + 2u + 1u);  // EUR/USD is a built-in ticker too
  EXPECT_EQ(picker_matches(c, "  eth ").size(), 2u);
  EXPECT_EQ(picker_matches(c, "").size(), c.size());
}

TEST(SymbolPickerTest, DebounceStartsOneSearchAtATime) {
  PanelSymbolPickerState s;
  std::vector<std::string> started;
  PickerSearchSpawner spawn = [&](std::string q, std::shared_ptr<PickerSearch>) { started.push_back(q); };
  const auto t0 = PickerClock::time_point{} + 10s;
  s.query = "B";
  s.last_edit = t0;
  EXPECT_FALSE(maybe_start_search(s, t0 + 400ms, spawn));  // one character never searches
  s.query = "BT";
  s.last_edit = t0 + 1s;
  EXPECT_FALSE(maybe_start_search(s, t0 + 1s + 349ms, spawn));
  EXPECT_TRUE(maybe_start_search(s, t0 + 1s + 350ms, spawn));
  s.query = "BTC";
  s.last_edit = t0 + 2s;
  EXPECT_FALSE(maybe_start_search(s, t0 + 3s, spawn));  // one in flight
  finish_picker_search(*s.search, "BT", std::vector<std::string>{"BTCUSD"});
  EXPECT_TRUE(maybe_start_search(s, t0 + 3s, spawn));
  EXPECT_EQ(started, (std::vector<std::string>{"BT", "BTC"}));
  finish_picker_search(*s.search, "BTC", std::unexpected(std::string("down")));
  EXPECT_EQ(s.search->results, std::vector<std::string>{"BTCUSD"});  // kept on failure
  EXPECT_FALSE(s.search->in_flight);

  // Without the vendor the query is only recorded.
  s.query = "ETH";
  s.last_edit = t0 + 5s;
  EXPECT_FALSE(maybe_start_search(s, t0 + 6s, {}));
  EXPECT_EQ(s.last_searched, "ETH");
  EXPECT_FALSE(s.search->in_flight);
}

TEST(SymbolPickerTest, VendorHits) {
  EXPECT_EQ(vendor_hit_text("EUR", "Physical Currency", "USD"), "EUR");
  EXPECT_EQ(vendor_hit_text("EUR", "Forex", "USD"), "EUR/USD");
  EXPECT_EQ(vendor_hit_text("BTC", "Digital Currency", "USD"), std::nullopt);
  EXPECT_EQ(vendor_hit_text("GBP/USD", "Forex", std::nullopt), "GBP/USD");
  EXPECT_EQ(vendor_hit_text("AAPL", std::nullopt, std::nullopt), "AAPL");
}

}  // namespace
}  // namespace korvane::linking

namespace korvane::linking {
namespace {

// The picker's texts at their sizes, and "No matches" centred in the list.
TEST(SymbolPickerTest, TextSizesAndTheCentredNoMatchLine) {
  korvane::testing::HeadlessGui gui(ImVec2(1280, 800));
  const ui::ThemeColors theme = ui::default_theme();
  PickerStates pickers;
  const PanelId p{docking::PanelKind::OrderBook, 0};
  open_symbol_picker(pickers, p);
  pickers[p].query = "QQQQQQ";
  LinkState links;
  for (int i = 0; i < 3; ++i)
    gui.run_frame([&] { panel_symbol_picker(pickers, p, links, {}, "BTCUSDT", theme, PickerClock::now(), {}); });
  auto by_size = korvane::testing::drawn_text_by_size();
  EXPECT_NE(by_size[13.0f].find("Pinsymbol"), std::string::npos);
  EXPECT_NE(by_size[11.5f].find("Auto"), std::string::npos);
  float left = 1e9f, right = 0;
  for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
    if (std::abs(g.size - 11.0f) < 0.25f) {
      left = std::min(left, g.pos.x);
      right = std::max(right, g.pos.x);
    }
  ASSERT_LT(left, right) << "no 11-point text";
  // The 480-wide window is centred on the screen, and so is the line in it (within a glyph).
  EXPECT_NEAR((left + right) / 2, 640.0f, 8.0f);
}

}  // namespace
}  // namespace korvane::linking
