// A floating workspace window's header under the layout probe: its menu buttons speak the UI
// language.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvane-app/tests/layout/layout_probe.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/workspaces/floating_windows.h"
#include "testing/gui/headless_gui.h"

namespace korvane::workspaces {
namespace {

std::vector<std::string> header_texts(ui::Language lang) {
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  WorkspaceState ws = startup_workspace_state();
  FullscreenState fullscreen;
  const ui::ThemeColors theme = ui::default_theme();
  ui::apply_theme_style(theme, lang, gui.ctx());
  DockContext ctx{ws, fullscreen, lang, &theme, {}, docking::PanelId::none(), std::nullopt};
  FloatingWorkspace fw{"Scalping", {}, false, 7};
  FloatingRequests requests;
  for (int frame = 0; frame < 2; ++frame)
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 500));
      ImGui::Begin("floating_host");
      floating_workspace_window(ctx, fw, requests, false, false);
      ImGui::End();
    });
  std::vector<std::string> texts;
  for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "floating_host")) texts.push_back(t.text);
  return texts;
}

TEST(FloatingHeader, MenuButtonsFollowTheLanguage) {
  const auto german = header_texts(ui::Language::German);
  const auto has = [&](const std::string& t) { return std::find(german.begin(), german.end(), t) != german.end(); };
  EXPECT_TRUE(has("Ansicht")) << ::testing::PrintToString(german);
  EXPECT_TRUE(has("Arbeitsbereich")) << ::testing::PrintToString(german);
  EXPECT_FALSE(has("View"));
  EXPECT_FALSE(has("Workspace"));
  const auto english = header_texts(ui::Language::English);
  EXPECT_NE(std::find(english.begin(), english.end(), "View"), english.end()) << ::testing::PrintToString(english);
}

}  // namespace
}  // namespace korvane::workspaces
