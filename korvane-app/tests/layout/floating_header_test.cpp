// The headers of floating windows: a workspace's menu buttons speak the UI language, a panel's
// name stands in the small bold face; the button that pops a panel out explains itself in the
// UI language.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/tests/layout/layout_probe.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/workspaces/floating_windows.h"
#include "testing/gui/headless_gui.h"

namespace korvane::workspaces {
namespace {

// Two frames of the floating workspace "Scalping" in a host window "floating_host".
void draw_floating_workspace(korvane::testing::HeadlessGui& gui, ui::Language lang) {
  WorkspaceState ws = startup_workspace_state();
  FullscreenState fullscreen;
  const ui::ThemeColors theme = ui::default_theme();
  ui::apply_theme_style(theme, lang, gui.ctx());
  DockContext ctx{ws, fullscreen, lang, &theme, docking::PanelId::none(), std::nullopt};
  FloatingWorkspace fw{"Scalping", {}, false, 7};
  FloatingRequests requests;
  // What the last frame drew stays in the context of `gui`, so callers can inspect it after the
  // local workspace state here is gone.
  for (int frame = 0; frame < 2; ++frame)
    gui.run_frame([&] {
      // Position and size hold only for the next Begin, so they are given again in each frame.
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 500));
      ImGui::Begin("floating_host");
      floating_workspace_window(ctx, fw, requests, false, false);
      ImGui::End();
    });
}

// Every text drawn in the workspace's host window, in one language. Each call makes its own GUI,
// so texts of another language cannot linger in the result.
std::vector<std::string> header_texts(ui::Language lang) {
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  draw_floating_workspace(gui, lang);
  std::vector<std::string> texts;
  for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "floating_host")) texts.push_back(t.text);
  return texts;
}

// Whether the window's own draw list holds the glyph `ch` of the 12-point bold face.
bool draws_small_bold_glyph(korvane::testing::HeadlessGui& gui, const char* window, char ch) {
  const ImFont* bold = ui::find_font(ui::FontFamily::Bold, 12.0f);
  // The lookup without fallback gives null for a character the face lacks. The ordinary one would
  // give a substitute glyph, which could match some other text.
  const ImFontGlyph* g = bold ? bold->FindGlyphNoFallback(static_cast<ImWchar>(ch)) : nullptr;
  // FindWindowByName searches the current context, so this one has to be made current first.
  ImGui::SetCurrentContext(gui.ctx());
  const ImGuiWindow* host = ImGui::FindWindowByName(window);
  if (g == nullptr || host == nullptr) return false;
  // A glyph is drawn as a quad whose top left vertex carries the glyph's U0 and V0 unchanged, so
  // exact comparison of floats works. Each face and size has its own place in the font atlas: the
  // same letter in another face has other coordinates and does not match.
  return std::any_of(host->DrawList->VtxBuffer.begin(), host->DrawList->VtxBuffer.end(),
                     [&](const ImDrawVert& v) { return v.uv.x == g->U0 && v.uv.y == g->V0; });
}

TEST(FloatingHeader, MenuButtonsFollowTheLanguage) {
  const auto german = header_texts(ui::Language::German);
  // Compares whole texts, so "View" inside a longer text would not count.
  const auto has = [&](const std::string& t) { return std::find(german.begin(), german.end(), t) != german.end(); };
  EXPECT_TRUE(has("Ansicht")) << ::testing::PrintToString(german);
  EXPECT_TRUE(has("Arbeitsbereich")) << ::testing::PrintToString(german);
  EXPECT_FALSE(has("View"));
  EXPECT_FALSE(has("Workspace"));
  // The English run shows that the probe does report "View" when it is drawn, which gives its
  // absence from the German texts a meaning.
  const auto english = header_texts(ui::Language::English);
  EXPECT_NE(std::find(english.begin(), english.end(), "View"), english.end()) << ::testing::PrintToString(english);
}

TEST(FloatingHeader, PanelNameStandsInTheSmallBoldFace) {
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  WorkspaceState ws = startup_workspace_state();
  FullscreenState fullscreen;
  const ui::ThemeColors theme = ui::default_theme();
  ui::apply_theme_style(theme, ui::Language::English, gui.ctx());
  DockContext ctx{ws, fullscreen, ui::Language::English, &theme, docking::PanelId::none(), std::nullopt};
  FloatingPanel fp;
  // The kind decides the name in the header, "Positions", whose first letter is looked for below.
  fp.panel = docking::panel(PanelKind::Positions);
  for (int frame = 0; frame < 2; ++frame)
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(700, 400));
      ImGui::Begin("floating_panel_host");
      floating_panel_window(ctx, fp, std::nullopt, false);
      ImGui::End();
    });
  // The header's own draw list (the body is a child window): the "P" of "Positions" is taken
  // from the 12-point bold face.
  EXPECT_TRUE(draws_small_bold_glyph(gui, "floating_panel_host", 'P'));
}

TEST(FloatingHeader, WorkspaceNameStandsInTheSmallBoldFace) {
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  draw_floating_workspace(gui, ui::Language::English);
  // "S" is the capital of "Scalping". The English menu captions "View" and "Workspace" have no
  // capital S, so they cannot satisfy the check.
  EXPECT_TRUE(draws_small_bold_glyph(gui, "floating_host", 'S'));
}

TEST(FloatingHeader, PopOutHintFollowsTheLanguage) {
  const ui::ThemeColors theme = ui::default_theme();
  for (auto [lang, hint] : {std::pair{ui::Language::English, "Pop out into its own floating window"},
                            std::pair{ui::Language::German, "In ein eigenes schwebendes Fenster auslagern"}}) {
    korvane::testing::HeadlessGui gui{ImVec2(400, 300)};
    // The button is given no language as an argument, so the language is stored in the GUI context
    // before the first frame.
    ui::store_current_language(gui.ctx(), lang);
    ImVec2 at;
    const auto body = [&](ImDrawList*) {
      // The cursor just before the button is the button's top left corner. The first frame records
      // it so that the mouse can be aimed there.
      at = ImGui::GetCursorScreenPos();
      ui::pop_out_button(theme, "positions", false);
    };
    gui.frame(body);
    // 9 points right and down from that corner lands inside the button, not on its edge.
    gui.mouse_move(ImVec2(at.x + 9, at.y + 9));
    // Two frames after the move: ImGui finds the hovered window at the start of a frame, and a
    // tooltip that has just appeared is hidden for a frame while its size is measured.
    gui.frame(body);
    gui.frame(body);
    std::vector<std::string> texts;
    // ImGui names tooltip windows itself, with "Tooltip" and a number in the name, so the probe is
    // asked for that part.
    for (const auto& t : korvane::testing::drawn_texts(gui.ctx(), "Tooltip")) texts.push_back(t.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), hint), texts.end()) << ::testing::PrintToString(texts);
  }
}

}  // namespace
}  // namespace korvane::workspaces
