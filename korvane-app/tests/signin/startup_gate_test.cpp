/*
 * Checks the start-up checklist's model and the card's size rules as plain values, then draws the
 * gate without a display. The drawing test finds shapes by their colour among the vertices of the
 * last frame, and compares the card with the same size function the earlier test pins down.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "korvane-app/signin/form_widgets.h"
#include "korvane-app/signin/startup_gate.h"
#include "testing/gui/headless_gui.h"

namespace korvane::signin {
namespace {

// The order of the indices does not matter, but each must be a valid step, from 0 to 5.
auth::BootstrapState with_done(std::initializer_list<std::size_t> done) {
  auth::BootstrapState b;
  for (std::size_t i : done) b.done[i] = true;
  return b;
}

TEST(StartupGate, ChecklistProgressAndStatus) {
  // Steps may finish out of order: two of six give 33.3%, and the current step is the first open
  // one, here 0. Step 2 is open as well but stays pending.
  GateModel m = gate_model(with_done({1, 3}), ui::Language::English);
  EXPECT_EQ(m.done_count, 2u);
  EXPECT_EQ(gate_percent_text(m.progress), "33.3%");
  EXPECT_EQ(m.current, 0u);
  EXPECT_EQ(m.status, "Now loading Settings");
  EXPECT_EQ(gate_cell_state(m, 0), GateCellState::Current);
  EXPECT_EQ(gate_cell_state(m, 1), GateCellState::Done);
  EXPECT_EQ(gate_cell_state(m, 2), GateCellState::Pending);
  const char* labels[] = {"Settings", "Profile", "Account", "Working Orders", "Positions", "Closed Trades"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(m.steps[i].label, labels[i]);

  m = gate_model(with_done({0, 1, 3}), ui::Language::English);
  EXPECT_EQ(m.current, 2u);
  EXPECT_EQ(m.status, "Now loading Account");

  m = gate_model(with_done({0, 1, 2, 3, 4}), ui::Language::English);
  EXPECT_EQ(m.current, 5u);
  EXPECT_EQ(m.status, "Now loading Closed Trades");

  m = gate_model(with_done({0, 1, 2, 3, 4, 5}), ui::Language::English);
  EXPECT_EQ(gate_percent_text(m.progress), "100.0%");
  EXPECT_EQ(m.status, "Ready");
  // With nothing left open, no cell may still be marked as current.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NE(gate_cell_state(m, i), GateCellState::Current);
  EXPECT_EQ(gate_percent_text(0), "0.0%");
}

TEST(StartupGate, CardAndGrid) {
  float w = 0, h = 0;
  gate_card_size(300, 300, w, h);
  EXPECT_EQ(w, 330);
  EXPECT_EQ(h, 410);
  gate_card_size(2000, 2000, w, h);
  EXPECT_EQ(w, 760);
  EXPECT_EQ(h, 520);
  // Between the limits the card is the window less 36 in width and 42 in height: 736 gives 700 and
  // 500 gives 458.
  gate_card_size(736, 500, w, h);
  EXPECT_EQ(w, 700);
  EXPECT_EQ(h, 458);
  EXPECT_EQ(gate_columns(459), 1);
  EXPECT_EQ(gate_columns(460), 2);
  EXPECT_EQ(gate_columns(649), 2);
  EXPECT_EQ(gate_columns(650), 3);
}

// Bounds of the vertices drawn in exactly `color` (antialiased fills add fringe vertices of
// another alpha, so these are the shape's own points).
struct Bounds {
  // Starts inside out, so the first matching vertex sets both corners. Without a match it stays
  // so, which is why callers check `count` first.
  ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
  int count = 0;
};
Bounds bounds_of(ImU32 color) {
  Bounds b;
  // Belongs to the current context and its last finished frame, so call this after `run_frame`.
  const ImDrawData* dd = ImGui::GetDrawData();
  for (int i = 0; dd != nullptr && i < dd->CmdListsCount; ++i)
    for (const ImDrawVert& v : dd->CmdLists[i]->VtxBuffer)
      if (v.col == color) {
        b.min = ImVec2(std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y));
        b.max = ImVec2(std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y));
        ++b.count;
      }
  return b;
}

// The background fills the window and the card keeps its clamped size, centred, in a large
// window and in one smaller than the card's floor.
TEST(StartupGate, DrawsInAnyWindowSize) {
  const ui::ThemeColors& theme = ui::default_theme();
  for (ImVec2 size : {ImVec2(1600, 900), ImVec2(320, 240)}) {
    SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
    testing::HeadlessGui gui(size);
    const GateModel m = gate_model(with_done({2}), ui::Language::Arabic);
    for (int i = 0; i < 3; ++i) gui.run_frame([&] { draw_startup_gate(theme, m, 0.5 * i, ui::Language::Arabic); });

    const Bounds bg = bounds_of(im(theme.bg0));
    ASSERT_GT(bg.count, 0);
    EXPECT_LE(bg.min.x, 0.5f);
    EXPECT_LE(bg.min.y, 0.5f);
    EXPECT_GE(bg.max.x, size.x - 0.5f);
    EXPECT_GE(bg.max.y, size.y - 0.5f);

    float cw = 0, ch = 0;
    // At 320 x 240 the card keeps its floor of 330 x 410 and reaches past the window: x runs from
    // -5 to 325, y from -85 to 325. At 1600 x 900 it is held to 760 x 520.
    gate_card_size(size.x, size.y, cw, ch);
    const Bounds card = bounds_of(im(theme.bg1));
    ASSERT_GT(card.count, 0);
    EXPECT_NEAR(card.min.x, size.x * 0.5f - cw * 0.5f, 1.0f);
    EXPECT_NEAR(card.max.x, size.x * 0.5f + cw * 0.5f, 1.0f);
    EXPECT_NEAR(card.min.y, size.y * 0.5f - ch * 0.5f, 1.0f);
    EXPECT_NEAR(card.max.y, size.y * 0.5f + ch * 0.5f, 1.0f);
  }
}

}  // namespace
}  // namespace korvane::signin
