#include "korvane-app/linking/link_groups.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "korvane-app/linking/link_controls.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "testing/gui/headless_gui.h"

namespace korvane::linking {
namespace {

using docking::panel;
using docking::PanelKind;

const PanelId kDom = panel(PanelKind::Dom, 0);
const PanelId kWatch = panel(PanelKind::Watchlist, 1);

TEST(LinkGroupsTest, SymbolReachesEveryMemberThatSyncsSymbolsAndNoOther) {
  LinkState s;
  set_link_group(s, kWatch, 2);
  for (uint32_t id : {1u, 3u, 4u}) link_group_add_member(s, 2, id);
  link_group_add_member(s, 1, 2);
  const ChartLink charts[] = {
      {1, "BTCUSDT", 2, true}, {2, "SOLUSDT", 1, true}, {3, "ETH/USD", 2, true}, {4, "XRP", 2, false}};
  EXPECT_EQ(route_symbol_to_charts(s, kWatch, "  eth/usd \n", charts, 2),
            (std::vector<PendingSymbol>{{1, "ETH/USD"}}));  // chart 3 already shows it, 4 does not sync

  // With every member's symbol flag off the symbol goes to the active chart instead.
  const ChartLink off[] = {{1, "BTCUSDT", 2, false}, {2, "SOLUSDT", 1, true}};
  EXPECT_EQ(route_symbol_to_charts(s, kWatch, "eth", off, 2), (std::vector<PendingSymbol>{{2, "ETH"}}));
  // No group and no active chart: the lowest id; no chart: nothing; blank: nothing.
  EXPECT_EQ(route_symbol_to_charts(s, kDom, "ada", off, std::nullopt), (std::vector<PendingSymbol>{{1, "ADA"}}));
  EXPECT_TRUE(route_symbol_to_charts(s, kDom, "ada", {}, std::nullopt).empty());
  EXPECT_TRUE(route_symbol_to_charts(s, kDom, " \t", off, 1).empty());
  EXPECT_TRUE(route_symbol_to_charts(s, kDom, "ada", off, 9).empty());  // active id names no chart
}

TEST(LinkGroupsTest, ResolvePanelSymbol) {
  LinkState s;
  const ChartLink charts[] = {{1, "BTCUSDT", std::nullopt, true}, {2, "SOLUSDT", 3, true}, {5, "ETHUSDT", 3, true}};
  EXPECT_EQ(resolve_panel_symbol(s, kDom, {}, std::nullopt), "BTC");
  EXPECT_EQ(resolve_panel_symbol(s, kDom, charts, std::string_view("XRPUSDT")), "XRPUSDT");
  set_link_group(s, kDom, 3);
  EXPECT_EQ(resolve_panel_symbol(s, kDom, charts, std::nullopt), "SOLUSDT");
  s.panel_manual_symbols[kDom] = "ETHUSDT";
  EXPECT_EQ(resolve_panel_symbol(s, kDom, charts, std::nullopt), "ETHUSDT");
  s.panel_manual_symbols[kDom] = "";  // an empty pin is no pin
  EXPECT_EQ(resolve_panel_symbol(s, kDom, charts, std::nullopt), "SOLUSDT");
}

TEST(LinkGroupsTest, MembershipBookkeeping) {
  LinkState s;
  link_group_add_member(s, 1, 7);
  link_group_add_member(s, 1, 8);
  link_groups_remove_member(s, 7);
  link_group_add_member(s, 4, 7);
  EXPECT_EQ(std::vector<uint32_t>(link_group_members(s, 1).begin(), link_group_members(s, 1).end()),
            (std::vector<uint32_t>{8}));
  EXPECT_EQ(link_group_members(s, 4).size(), 1u);
  link_groups_remove_member(s, 8);
  EXPECT_TRUE(link_group_members(s, 1).empty());
  EXPECT_TRUE(link_group_members(s, 5).empty());
  EXPECT_EQ(link_group_color(5), kit::rgba(77, 166, 255));
  EXPECT_EQ(link_group_color(0), kit::rgba(160, 160, 160));
}

TEST(LinkGroupsTest, ScreenerAndNewsFollowUps) {
  LinkState s;
  const ChartLink charts[] = {{1, "BTCUSDT", std::nullopt, true}, {2, "ETHUSDT", 2, true}};
  // The screener in group 3 with no chart of group 3: a click-to-chart request with group 3.
  set_link_group(s, panel(PanelKind::Screener), 3);
  auto pick = screener_symbol_pick(s, "SOL", charts, std::nullopt);
  ASSERT_TRUE(pick.click_to_chart);
  EXPECT_EQ(pick.click_to_chart->second, 3);
  set_link_group(s, panel(PanelKind::Screener), std::nullopt);
  EXPECT_EQ(screener_symbol_pick(s, "SOL", charts, std::nullopt).click_to_chart->second, std::nullopt);
  set_link_group(s, panel(PanelKind::Screener), 2);
  link_group_add_member(s, 2, 2);
  pick = screener_symbol_pick(s, "sol", charts, std::nullopt);
  EXPECT_FALSE(pick.click_to_chart);
  EXPECT_EQ(pick.routed, (std::vector<PendingSymbol>{{2, "SOL"}}));

  // News: no group and no active chart reaches every chart; the chart's own symbol or an
  // empty one sets only the time.
  EXPECT_EQ(news_focus(s, charts, std::nullopt, 42, std::string("ETHUSDT")),
            (std::vector<NewsFocus>{{1, "ETHUSDT", 42}, {2, std::nullopt, 42}}));
  EXPECT_EQ(news_focus(s, charts, 1u, 42, std::string()), (std::vector<NewsFocus>{{1, std::nullopt, 42}}));
  set_link_group(s, panel(PanelKind::News), 2);
  EXPECT_EQ(news_focus_targets(s, charts, 1u), std::vector<uint32_t>{2});
  set_link_group(s, panel(PanelKind::News), std::nullopt);
  EXPECT_EQ(news_focus_targets(s, charts, 9u), (std::vector<uint32_t>{1, 2}));  // an active id naming no chart
}

// The chooser's caption is small, as the other captions of the panel headers.
TEST(LinkGroupButton, TheChoosersCaptionIsTenAndAHalfPoints) {
  korvane::testing::HeadlessGui gui(ImVec2(800, 600));
  const auto body = [] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("header", nullptr, ImGuiWindowFlags_NoTitleBar);
    link_group_button(std::nullopt, "dom", ui::Language::English);
    ImGui::End();
  };
  gui.run_frame(body);
  const ImVec2 dot = ImGui::FindWindowByName("header")->DC.CursorStartPos;
  gui.mouse_move(ImVec2(dot.x + 8, dot.y + 8));
  gui.run_frame(body);
  gui.click(ImVec2(dot.x + 8, dot.y + 8), body);
  gui.run_frame(body);
  EXPECT_NE(korvane::testing::drawn_text_by_size()[10.5f].find("Linkgroup"), std::string::npos);
}

// Opened from a dot at the screen's right (a panel header at the right edge), the chooser
// stays inside the screen at both sizes.
TEST(LinkGroupButton, TheChooserStaysOnTheScreen) {
  for (const ImVec2 screen : {ImVec2(1280, 800), ImVec2(1920, 1080)}) {
    korvane::testing::HeadlessGui gui(screen);
    ImVec2 dot;
    const auto body = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(screen);
      ImGui::Begin("header", nullptr, ImGuiWindowFlags_NoTitleBar);
      ImGui::SetCursorScreenPos(ImVec2(screen.x - 24, 4));
      dot = ImGui::GetCursorScreenPos();
      link_group_button(2, "dom", ui::Language::English);
      ImGui::End();
    };
    gui.run_frame(body);
    gui.mouse_move(ImVec2(dot.x + 8, dot.y + 8));
    gui.run_frame(body);
    gui.click(ImVec2(dot.x + 8, dot.y + 8), body);
    for (int i = 0; i < 3; ++i) gui.run_frame(body);
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1) << screen.x;
    const ImGuiWindow* popup = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->Pos.x, 0.0f);
    EXPECT_LE(popup->Pos.x + popup->Size.x, screen.x) << screen.x;
    EXPECT_NEAR(popup->Pos.y, dot.y + 18, 0.5f) << "still under the dot";
  }
}

// A popup wanted past an edge moves back inside, by no more than it must.
TEST(PopupPlacement, KeepsInsideTheScreen) {
  const ImVec2 screen(1280, 800), size(160, 60);
  const ImVec2 inside = ui::pos_on_screen(ImVec2(100, 50), size, screen);
  EXPECT_EQ(inside.x, 100);
  EXPECT_EQ(inside.y, 50);
  const ImVec2 right = ui::pos_on_screen(ImVec2(1256, 780), size, screen);
  EXPECT_EQ(right.x, 1280 - 160);
  EXPECT_EQ(right.y, 800 - 60);
  const ImVec2 left = ui::pos_on_screen(ImVec2(-20, -5), size, screen);
  EXPECT_EQ(left.x, 0);
  EXPECT_EQ(left.y, 0);
  // Larger than the screen: its top-left corner stays on it.
  EXPECT_EQ(ui::pos_on_screen(ImVec2(40, 40), ImVec2(2000, 900), screen).x, 0);
}

}  // namespace
}  // namespace korvane::linking
