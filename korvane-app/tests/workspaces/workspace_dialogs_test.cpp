/*
 * Checks the save and manage dialogs and the tab strip, partly by applying hand-made outcomes and
 * partly by drawing frames in a headless GUI and looking at input and glyph sizes. A dialog
 * function returns what was asked for in its frame, and a separate apply function changes the
 * layouts, the pins and the dialog state; show_save_workspace_dialog has both effects in one call.
 * The strip works alike: it fills a StripRequests, which apply_strip_requests carries out. Typed
 * text and clicks need a frame drawn after them before their effect can be seen.
 */
#include "korvane-app/workspaces/workspace_dialogs.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>

#include "korvane-app/tests/workspaces/fake_charts.h"
#include "korvane-app/workspaces/workspace_strip.h"
#include "testing/gui/headless_gui.h"

namespace korvane::workspaces {
namespace {

// The tests rely on this order: "Scalp" is layout 0 and "Swing" is layout 1. The layouts carry a
// name and nothing else.
WorkspaceState with_layouts() {
  WorkspaceState ws = startup_workspace_state();
  for (const char* n : {"Scalp", "Swing"}) {
    WorkspaceLayout l;
    l.name = n;
    ws.saved_layouts.push_back(l);
  }
  return ws;
}

TEST(WorkspaceDialogsTest, SaveTargetsAndOutcomes) {
  WorkspaceState ws = with_layouts();
  EXPECT_FALSE(save_target(ws, "   ").usable);
  // The name is trimmed before the lookup, and `overwrite` holds the index of the match. It is an
  // optional, so a match at index 0 still differs from no match.
  EXPECT_EQ(save_target(ws, "  Swing ").overwrite, 1u);
  EXPECT_FALSE(save_target(ws, "swing").overwrite);  // names differ by case
  EXPECT_TRUE(save_target(ws, "swing").usable);

  // Opening on a tab pinned to a layout offers that layout's name.
  ws.tabs[0].linked_workspace_name = "Scalp";
  SaveDialogState s;
  open_save_dialog(s, ws);
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.save_name, "Scalp");

  testing::FakeCharts charts;
  // Overwriting layout 1 moves the tab's pin from "Scalp" to "Swing" and clears the dialog state.
  apply_save_outcome(ws, charts, s, SaveOutcome{1, false, false}, false);
  EXPECT_FALSE(s.open);
  EXPECT_TRUE(s.save_name.empty());
  EXPECT_EQ(ws.tabs[0].linked_workspace_name, "Swing");
  open_save_dialog(s, ws);
  apply_save_outcome(ws, charts, s, SaveOutcome{}, false);
  EXPECT_TRUE(s.open);  // nothing asked: stays open
  // The last argument closes the dialog even when the outcome asks for nothing.
  apply_save_outcome(ws, charts, s, SaveOutcome{}, true);
  EXPECT_FALSE(s.open);

  ManageDialogState m;
  open_manage_dialog(m);
  m.rename_row = 0;
  // The new name is taken from the outcome, not from this buffer; applying it ends the row's edit.
  m.rename_buffer = "x";
  // One outcome carries both a rename of row 0 and a deletion of row 1. One layout is left, so the
  // dialog stays open.
  apply_manage_outcome(ws, m, ManageOutcome{std::make_pair(size_t{0}, std::string("Scalp 2")), 1}, false);
  EXPECT_EQ(ws.saved_layouts.size(), 1u);
  EXPECT_EQ(ws.saved_layouts[0].name, "Scalp 2");
  EXPECT_FALSE(m.rename_row);
  EXPECT_TRUE(m.open);
  apply_manage_outcome(ws, m, ManageOutcome{std::nullopt, 0}, false);
  EXPECT_FALSE(m.open);  // the last layout went: the dialog closes
}

TEST(WorkspaceDialogsTest, TypingAnExistingNameAndEnterOverwritesIt) {
  korvane::testing::HeadlessGui gui;
  WorkspaceState ws = with_layouts();
  SaveDialogState s{true, ""};
  ui::ThemeColors theme{};
  SaveOutcome out;
  // Enter and Escape are passed in as flags instead of key presses. `out` is replaced each time,
  // so a check always concerns the latest frame.
  auto frame = [&](bool enter, bool escape) {
    gui.frame([&](ImDrawList*) { out = save_workspace_dialog(ws, s, theme, ui::Language::English, enter, escape); });
  };
  // Lets the name field appear and take the keyboard before any text is typed.
  frame(false, false);
  frame(true, false);  // a blank name: Enter does nothing
  EXPECT_FALSE(out.overwrite || out.save_new);
  gui.type_text(" Swing ");
  frame(false, false);
  // The field keeps the blanks as typed; they are ignored only when the name is matched, which is
  // why Enter still finds layout 1.
  EXPECT_EQ(s.save_name, " Swing ");
  frame(true, false);
  EXPECT_EQ(out.overwrite, 1u);
  // Escape only reports a cancel here, as no apply function runs.
  frame(false, true);
  EXPECT_TRUE(out.cancel);

  // A name no layout has saves a new one.
  korvane::testing::HeadlessGui fresh;
  // A second GUI has its own ImGui state, so the text edited above cannot reach this field.
  SaveDialogState n{true, "Fresh"};
  fresh.frame([&](ImDrawList*) { out = save_workspace_dialog(ws, n, theme, ui::Language::English, false, false); });
  fresh.frame([&](ImDrawList*) { out = save_workspace_dialog(ws, n, theme, ui::Language::English, true, false); });
  EXPECT_TRUE(out.save_new);
  EXPECT_FALSE(out.overwrite);
}

// The buttons take mouse clicks: the name field has the keyboard once, when the dialog opens,
// and typing still goes into it.
TEST(WorkspaceDialogsTest, SaveAndCancelTakeMouseClicks) {
  korvane::testing::HeadlessGui gui(ImVec2(1280, 800));
  WorkspaceState ws = with_layouts();
  testing::FakeCharts charts;
  SaveDialogState s;
  ui::ThemeColors theme{};
  auto body = [&] { show_save_workspace_dialog(ws, charts, s, theme, ui::Language::English, false, false); };
  // The bottom row of the dialog, right to left: the 110-wide primary button, then "Cancel".
  auto button = [&](float from_right) {
    // Needs a frame drawn with the dialog open. ImGui hashes only from "###" on, so the visible
    // title does not matter for this lookup.
    const ImGuiWindow* w = ImGui::FindWindowByName("###save_workspace");
    EXPECT_NE(w, nullptr);
    const float pad = w->WindowPadding.x;
    return ImVec2(w->Pos.x + w->Size.x - pad - from_right, w->Pos.y + w->Size.y - w->WindowPadding.y - 14);
  };
  // Distances from the right edge: 55 is the middle of the 110-wide primary button, and 110 + 8 +
  // 40 = 158 falls inside "Cancel".
  const float save_x = 55, cancel_x = 110 + 8 + 40;

  open_save_dialog(s, ws);
  // Two frames, so that the window has settled and its field has the keyboard when the text
  // arrives.
  gui.run_frame(body);
  gui.run_frame(body);
  gui.type_text("Desk");  // the offered name is selected: typing replaces it
  gui.run_frame(body);
  ASSERT_EQ(s.save_name, "Desk");
  gui.click(button(save_x), body);
  EXPECT_FALSE(s.open);
  // Two layouts were there already, so "Desk" is appended at index 2.
  ASSERT_EQ(ws.saved_layouts.size(), 3u);
  EXPECT_EQ(ws.saved_layouts[2].name, "Desk");

  open_save_dialog(s, ws);
  gui.run_frame(body);
  gui.run_frame(body);
  gui.click(button(cancel_x), body);
  EXPECT_FALSE(s.open);
  EXPECT_EQ(ws.saved_layouts.size(), 3u);
}

TEST(WorkspaceDialogsTest, TextsAtTheirSizes) {
  const WorkspaceState ws = with_layouts();
  const ui::ThemeColors theme = ui::default_theme();
  struct Case {
    const char* name;
    float size;
    std::string_view text;
  };
  {
    korvane::testing::HeadlessGui gui;
    SaveDialogState s;
    // The name matches a layout, which is what brings up the "already exists" note and makes the
    // primary button read "Overwrite".
    s.save_name = "Swing";
    for (int i = 0; i < 2; ++i)
      gui.frame([&](ImDrawList*) { save_workspace_dialog(ws, s, theme, ui::Language::English, false, false); });
    // Maps each text size to the characters drawn at it, without blanks; hence the run-together
    // words, and "CancelOverwrite" for two neighbouring buttons.
    const auto by_size = korvane::testing::drawn_text_by_size();
    const Case cases[] = {
        {"list caption", 11, "Overwriteanexistingworkspace"},
        {"row button", 11, "Overwrite"},
        {"name caption", 11, "Saveasanewworkspace"},
        {"layout name", 12.5f, "Scalp"},
        {"name field", 13, "Swing"},
        {"note", 10.5f, "alreadyexists"},
        {"buttons", 12, "CancelOverwrite"},
    };
    for (const Case& c : cases) {
      const auto it = by_size.find(c.size);
      EXPECT_TRUE(it != by_size.end() && it->second.find(c.text) != std::string::npos) << c.name;
    }
  }
  korvane::testing::HeadlessGui gui;
  ManageDialogState m;
  // Row 1 is drawn as a field at size 12 while row 0 stays a plain name at 12.5, so one frame
  // shows both.
  m.rename_row = 1;
  m.rename_buffer = "Swing 2";
  for (int i = 0; i < 2; ++i)
    gui.frame([&](ImDrawList*) { manage_workspaces_dialog(ws, m, theme, ui::Language::English, false, false); });
  const auto by_size = korvane::testing::drawn_text_by_size();
  const Case cases[] = {{"layout name", 12.5f, "Scalp"}, {"rename field", 12, "Swing2"}, {"done", 12, "Done"}};
  for (const Case& c : cases) {
    const auto it = by_size.find(c.size);
    EXPECT_TRUE(it != by_size.end() && it->second.find(c.text) != std::string::npos) << c.name;
  }
}

// The tab strip's texts: tab names at 11.5, "×" at 11 and "+" at 13; the rename field at 11.5
// keeps the keyboard even after a press elsewhere, until the rename ends.
TEST(WorkspaceDialogsTest, StripSizesAndTheRenameFieldKeepsTheKeyboard) {
  const ui::ThemeColors theme = ui::default_theme();
  korvane::testing::HeadlessGui gui(ImVec2(900, 200));
  testing::FakeCharts charts;
  WorkspaceState ws = startup_workspace_state();
  new_workspace_tab(ws, charts);  // Trading, *Tab 2
  RenameState rename;
  StripRequests req;
  ImVec2 first_tab;
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 200));
    ImGui::Begin("strip");
    // Emptied for each frame and not applied in this test, so requests made by the click below
    // change nothing.
    req = {};
    workspace_tab_strip(ws, charts, rename, req, theme, ui::Language::English, false, false);
    ImGui::End();
  };
  gui.run_frame(body);
  gui.run_frame(body);
  // Rounding lets drawn sizes compare exactly: 10.9 doubles to 21.8, rounds to 22 and gives 11.
  const auto sizes_of = [](ImWchar code) {
    std::vector<float> out;
    for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
      if (g.code == code) out.push_back(std::round(g.size * 2) / 2);  // to the half point
    return out;
  };
  const auto by_size = korvane::testing::drawn_text_by_size();
  EXPECT_TRUE(by_size.contains(11.5f) && by_size.at(11.5f).find("Trading") != std::string::npos);
  // 0xD7 is "×": one for each of the two tabs.
  EXPECT_EQ(sizes_of(0xD7), (std::vector<float>{11, 11}));
  EXPECT_EQ(sizes_of('+'), (std::vector<float>{13}));

  const ImGuiWindow* strip = ImGui::FindWindowByName("strip");
  ASSERT_NE(strip, nullptr);
  // "+" hovered keeps no fill: nothing but its glyph is painted around it.
  ImVec2 plus;
  for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
    if (g.code == '+') plus = g.pos;
  gui.mouse_move(ImVec2(plus.x + 3, plus.y + 6));
  gui.run_frame(body);
  gui.run_frame(body);
  // ImGui paints plain fills with the white pixel's texture coordinates and glyphs with their own,
  // so a vertex with these coordinates within 12 units of the "+" belongs to a fill.
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (const ImDrawVert& v : strip->DrawList->VtxBuffer)
    if (v.uv.x == white.x && v.uv.y == white.y && std::abs(v.pos.x - plus.x) < 12 && std::abs(v.pos.y - plus.y) < 12)
      ADD_FAILURE() << "a fill at " << v.pos.x << "," << v.pos.y;
  first_tab = ImVec2(strip->DC.CursorStartPos.x + 8, strip->DC.CursorStartPos.y + 8);
  // Starts renaming tab 1 directly, without going through its menu.
  rename = {true, 1, "Tab 2"};
  // InputTextState keeps its ID after a field loses the keyboard, so it counts only while it
  // equals the active item; the zero check rules out two unset ids matching.
  auto typing = [] { return GImGui->ActiveId != 0 && GImGui->InputTextState.ID == GImGui->ActiveId; };
  gui.run_frame(body);
  gui.run_frame(body);
  EXPECT_TRUE(typing());
  EXPECT_NE(korvane::testing::drawn_text_by_size()[11.5f].find("Tab2"), std::string::npos);
  // The press takes the keyboard from the field, which has to claim it again in the following
  // frame.
  gui.click(first_tab, body);
  gui.run_frame(body);
  EXPECT_TRUE(rename.renaming);
  EXPECT_TRUE(typing()) << "the field took the keyboard back";
}

// A pinned tab's menu names its pin at text size 11.
TEST(WorkspaceDialogsTest, TheTabMenuShowsThePinAtEleven) {
  const ui::ThemeColors theme = ui::default_theme();
  korvane::testing::HeadlessGui gui(ImVec2(900, 300));
  testing::FakeCharts charts;
  WorkspaceState ws = with_layouts();
  ws.tabs[0].linked_workspace_name = "Swing";
  RenameState rename;
  StripRequests req;
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 300));
    ImGui::Begin("strip");
    req = {};
    workspace_tab_strip(ws, charts, rename, req, theme, ui::Language::English, false, false);
    ImGui::End();
  };
  gui.run_frame(body);
  const ImGuiWindow* strip = ImGui::FindWindowByName("strip");
  ASSERT_NE(strip, nullptr);
  // 1 is ImGui's right mouse button, which opens the tab's menu.
  gui.click(ImVec2(strip->DC.CursorStartPos.x + 8, strip->DC.CursorStartPos.y + 8), body, 1);
  gui.run_frame(body);
  gui.run_frame(body);
  const auto by_size = korvane::testing::drawn_text_by_size();
  ASSERT_TRUE(by_size.contains(11.0f));
  EXPECT_NE(by_size.at(11.0f).find("Pinnedto:Swing"), std::string::npos) << by_size.at(11.0f);
}

TEST(WorkspaceDialogsTest, StripRequestsApplyInOrder) {
  testing::FakeCharts charts;
  WorkspaceState ws = startup_workspace_state();
  new_workspace_tab(ws, charts);
  new_workspace_tab(ws, charts);  // Trading, Tab 2, *Tab 3
  StripRequests r;
  r.switch_to = 0;
  r.duplicate = 0;  // after the switch: inserted at 1 and active
  r.close = 3;      // the old Tab 3, now at index 3
  // After the switch and the copy the tabs are Trading, *Trading (copy), Tab 2, Tab 3, so closing
  // 3 removes Tab 3. Closing first would find only three tabs, treat index 3 as out of range and
  // leave four at the end.
  apply_strip_requests(ws, charts, r);
  ASSERT_EQ(ws.tabs.size(), 3u);
  EXPECT_EQ(ws.tabs[1].name, "Trading (copy)");
  EXPECT_EQ(ws.tabs[2].name, "Tab 2");
  EXPECT_EQ(ws.active, 1u);
}

}  // namespace
}  // namespace korvane::workspaces
