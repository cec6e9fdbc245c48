#include "korvane-app/linking/panel_symbol_picker.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/color.h"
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

// The rows: no fill at rest; the pinned row and the row pointed at in bg2 with rounded corners,
// the shadow lies under the window, not over it.
TEST(SymbolPickerTest, RowsFillRoundedWhenPinnedOrHovered) {
  korvane::testing::HeadlessGui gui(ImVec2(1280, 800));
  const ui::ThemeColors theme = ui::default_theme();
  PickerStates pickers;
  const PanelId p{docking::PanelKind::OrderBook, 0};
  open_symbol_picker(pickers, p);
  pickers[p].query = "SOX";  // SOXL, SOXS
  LinkState links;
  links.panel_manual_symbols[p] = "SOXL";
  auto frame = [&] {
    gui.run_frame([&] { panel_symbol_picker(pickers, p, links, {}, "BTCUSDT", theme, PickerClock::now(), {}); });
  };
  // The bg2 fills of the list, each as the box of its vertices and whether a corner is cut.
  struct Fill {
    ImVec2 min{1e9f, 1e9f}, max{0, 0};
    bool rounded = true;
  };
  auto list_fills = [&] {
    std::vector<Fill> fills;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (!w->Active || std::string_view(w->Name).find("##list") == std::string_view::npos) continue;
      const ImDrawList* dl = w->DrawList;
      std::vector<ImVec2> pts;
      for (const ImDrawVert& v : dl->VtxBuffer)
        if (v.col == kit::to_imu32(theme.bg2)) pts.push_back(v.pos);
      // A row's fill spans 22 points: the points are split by row.
      std::sort(pts.begin(), pts.end(), [](ImVec2 a, ImVec2 b) { return a.y < b.y; });
      for (const ImVec2& q : pts) {
        if (fills.empty() || q.y > fills.back().min.y + 22.5f) fills.emplace_back();
        Fill& f = fills.back();
        f.min = ImVec2(std::min(f.min.x, q.x), std::min(f.min.y, q.y));
        f.max = ImVec2(std::max(f.max.x, q.x), std::max(f.max.y, q.y));
      }
      for (Fill& f : fills)
        for (const ImVec2& q : pts)
          if (std::abs(q.x - f.min.x) < 0.3f && std::abs(q.y - f.min.y) < 0.3f) f.rounded = false;
    }
    return fills;
  };
  for (int i = 0; i < 2; ++i) frame();
  std::vector<Fill> fills = list_fills();
  ASSERT_EQ(fills.size(), 1u) << "only the pinned row is filled";
  EXPECT_TRUE(fills[0].rounded);
  // Pointing at the next row fills it too.
  gui.mouse_move(ImVec2(640, fills[0].max.y + 16));
  for (int i = 0; i < 2; ++i) frame();
  fills = list_fills();
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_TRUE(fills[1].rounded);
  // No translucent black over the window.
  for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer) EXPECT_NE(v.col, IM_COL32(0, 0, 0, 60));
}

}  // namespace
}  // namespace korvane::linking
