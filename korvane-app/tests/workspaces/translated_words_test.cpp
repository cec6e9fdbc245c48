// The workspace tab menu's Rename and Duplicate and the link-group dot's hover text are English
// in every language, also under German.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "korvane-app/tests/workspaces/fake_charts.h"
#include "korvane-app/workspaces/dock_panel_chrome.h"
#include "korvane-app/workspaces/workspace_strip.h"
#include "testing/gui/headless_gui.h"

namespace korvane::workspaces {
namespace {

// What the frame drew, ASCII only and without blanks (letters below the line, such as "p", are
// listed under a size of their own).
std::string shown() {
  std::string all;
  for (const auto& [size, text] : korvane::testing::drawn_text_by_size()) all += text;
  return all;
}

TEST(TranslatedWords, GermanTabMenuAndLinkDotHoverStayEnglish) {
  const ui::ThemeColors theme = ui::default_theme();
  testing::FakeCharts charts;
  WorkspaceState ws = startup_workspace_state();
  FullscreenState fullscreen;
  linking::LinkState links;
  RenameState rename;
  StripRequests requests;
  const docking::PanelId positions = docking::panel(docking::PanelKind::Positions);
  ImVec2 header_right;
  auto window = [&](const std::function<void()>& body) {
    return [&, body] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 300));
      ImGui::Begin("host");
      body();
      ImGui::End();
    };
  };
  auto strip =
      window([&] { workspace_tab_strip(ws, charts, rename, requests, theme, ui::Language::German, false, false); });
  auto header = window([&] {
    DockContext dock{ws, fullscreen};
    dock.theme = &theme;
    dock.language = ui::Language::German;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    header_right = ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y + ImGui::GetFrameHeight() * 0.5f);
    panel_header_row("Positions", 0, positions, dock, links, "positions");
  });
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::function<void(korvane::testing::HeadlessGui&)> act;
    std::vector<const char*> german, english;
  };
  const Case cases[] = {
      {"tab menu",
       strip,
       [&](korvane::testing::HeadlessGui& gui) {
         float x = -1, y = 0;
         for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
           if (g.code == 'T' && x < 0) x = g.pos.x + 3, y = g.pos.y + 4;  // the first tab, "Trading"
         ASSERT_GE(x, 0);
         gui.click(ImVec2(x, y), strip, 1);
       },
       {"Rename", "Dulicate"},  // a "p" is listed at a size of its own
       {"Umbenennen", "Dulizieren"}},
      {"link dot",
       header,
       [&](korvane::testing::HeadlessGui& gui) {
         gui.mouse_move(ImVec2(header_right.x - 16 - 4 - 18 - 4 - 8, header_right.y));
       },
       {"Nolinkgroup", "linkedcharts"},
       {"KeineLink-Gru"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvane::testing::HeadlessGui gui{ImVec2(900, 300)};
    gui.run_frame(c.draw);
    c.act(gui);
    for (int i = 0; i < 2; ++i) gui.run_frame(c.draw);
    const std::string text = shown();
    for (const char* word : c.german) EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    for (const char* word : c.english) EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text;
  }
}

}  // namespace
}  // namespace korvane::workspaces
