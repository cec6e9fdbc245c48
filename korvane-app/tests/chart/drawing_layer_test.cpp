// unity-build: off
// The chart panel's drawing layer headless: placing by clicks, moving by a drag, deleting with
// the keyboard and undoing it, and the delete key left to a text field that has focus.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "korvane-app/chart/drawing_tools/drawing_layer.h"
#include "korvane-app/chart/drawing_tools/drawing_windows.h"
#include "korvane-app/chart/drawing_tools/sidebar.h"
#include "korvane-app/chart/overlays/legend.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/drawing/placing.h"
#include "korvane-app/tests/drawing/exact_view.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/color.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::drawing_tools {
namespace {

struct LayerFixture {
  testing::HeadlessGui gui{ImVec2(900, 700)};
  ui::ThemeColors theme = ui::default_theme();
  ChartWindowState w;
  ChartPanelContext ctx;
  bool text_field = false;
  char text[32] = "x";

  LayerFixture() {
    w.view.viewport = drawing::testing::exact_view();
    w.view.viewport.height = 600;
    w.view.show_crosshair = false;
    ctx.plot_rect = Rect{40, 0, 840, 600};
    gui.mouse_move(ImVec2(600, 650));
    for (int i = 0; i < 3; ++i) frame();
  }
  void body() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 700));
    // Like the dock's windows, the chart never covers the drawing toolbar when clicked.
    ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (text_field) {
      ImGui::SetCursorScreenPos(ImVec2(300, 640));
      ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##t", text, sizeof text);
    }
    chart_drawings_frame(w, ctx, 1, theme);
    ImGui::End();
  }
  void frame() {
    gui.run_frame([&] { body(); });
  }
  void click(ImVec2 p) {
    gui.click(p, [&] { body(); });
    frame();
  }
  // A two-point drawing of `tool` from (200, 300) to (400, 200), selected once placed.
  void place_line(drawing::DrawingTool tool) {
    set_chart_drawing_tool(w, tool);
    click(ImVec2(200, 300));
    click(ImVec2(400, 200));
  }
  void drag(ImVec2 from, ImVec2 to) {
    gui.mouse_move(from);
    gui.mouse_button(0, true);
    frame();
    for (int i = 1; i <= 4; ++i) {
      gui.mouse_move(ImVec2(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
      frame();
    }
    gui.mouse_button(0, false);
    frame();
  }
  void key(ImGuiKey k, bool ctrl = false) {
    gui.modifiers(shell::KeyMods{ctrl, false, false, false});
    gui.key(k, true);
    frame();
    gui.key(k, false);
    gui.modifiers({});
    frame();
  }
};

TEST(DrawingLayer, PlaceMoveDeleteAndUndo) {
  LayerFixture f;
  set_chart_drawing_tool(f.w, 1);
  EXPECT_TRUE(f.w.drawing_ui.drawing_toolbar_enabled);
  f.click(ImVec2(200, 300));
  EXPECT_EQ(f.w.drawings.placed_points.size(), 1u);
  f.click(ImVec2(400, 200));
  ASSERT_EQ(f.w.drawings.shapes.size(), 1u);
  EXPECT_EQ(f.w.drawings.tool, drawing::kSelectTool);
  EXPECT_TRUE(f.w.drawings.selected);
  const auto before = std::get<drawing::TrendLine>(f.w.drawings.shapes[0]);
  // A drag on the line's body moves it; the chart does not pan.
  f.drag(ImVec2(300, 250), ImVec2(340, 250));
  const auto after = std::get<drawing::TrendLine>(f.w.drawings.shapes[0]);
  EXPECT_NEAR(after.p1.candle_idx - before.p1.candle_idx, 5.0, 1e-6);
  EXPECT_FLOAT_EQ(after.p1.price, before.p1.price);
  // The delete key goes to a text field that has focus.
  f.text_field = true;
  f.frame();
  f.frame();  // focus reaches the field
  f.key(ImGuiKey_Delete);
  EXPECT_EQ(f.w.drawings.shapes.size(), 1u);
  f.text_field = false;
  f.click(ImVec2(320, 250));  // focus back on the chart, the line selected
  f.key(ImGuiKey_Delete);
  EXPECT_TRUE(f.w.drawings.shapes.empty());
  // The delete is one undo step, taken back with Ctrl+Z.
  f.key(ImGuiKey_Z, true);
  EXPECT_EQ(f.w.drawings.shapes.size(), 1u);
}

// The chart's keys act only while the pointer is over the plot: below it (over the time axis
// of the same window) Delete, Ctrl+Z and Escape leave the drawings alone.
TEST(DrawingLayer, KeysActOnlyWithThePointerOverThePlot) {
  LayerFixture f;
  f.place_line(1);
  ASSERT_EQ(f.w.drawings.shapes.size(), 1u);
  ASSERT_TRUE(f.w.drawings.selected);
  set_chart_drawing_tool(f.w, 1);
  f.click(ImVec2(500, 300));  // one point of a second line placed
  ASSERT_EQ(f.w.drawings.placed_points.size(), 1u);
  f.gui.mouse_move(ImVec2(600, 650));
  f.frame();
  f.key(ImGuiKey_Escape);
  EXPECT_EQ(f.w.drawings.placed_points.size(), 1u) << "Escape off the plot";
  set_chart_drawing_tool(f.w, drawing::kSelectTool);
  f.click(ImVec2(300, 250));  // the line selected
  ASSERT_TRUE(f.w.drawings.selected);
  f.gui.mouse_move(ImVec2(600, 650));
  f.frame();
  f.key(ImGuiKey_Delete);
  EXPECT_EQ(f.w.drawings.shapes.size(), 1u) << "Delete off the plot";
  f.key(ImGuiKey_Z, true);
  EXPECT_EQ(f.w.drawings.shapes.size(), 1u) << "Ctrl+Z off the plot";
  f.gui.mouse_move(ImVec2(600, 500));
  f.frame();
  f.key(ImGuiKey_Delete);
  EXPECT_TRUE(f.w.drawings.shapes.empty()) << "Delete over the plot";
}

// The toolbar's pickers write the defaults and the selected drawing; the fill opacity reaches
// the next filled drawing, never a drawing without a fill.
TEST(DrawingStylePickers, SwatchesAndFillOpacityReachDefaultsAndTheSelection) {
  const drawing::ColorRgba want[] = {
      {0.25f, 0.77f, 1.0f, 1.0f}, {0.18f, 0.73f, 0.45f, 1.0f}, {0.86f, 0.27f, 0.27f, 1.0f}, {0.82f, 0.60f, 0.13f, 1.0f},
      {0.70f, 0.40f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},    {1.0f, 0.5f, 0.1f, 1.0f},    {0.2f, 0.8f, 0.8f, 1.0f}};
  ASSERT_EQ(drawing_color_swatches().size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(drawing_color_swatches()[i], want[i]) << i;

  const drawing::ChartViewport v = drawing::testing::exact_view();
  drawing::DrawingState st;
  auto place = [&](drawing::DrawingTool tool) {
    drawing::set_active_drawing_tool(st, tool);
    for (std::size_t i = 0; i < drawing::tool_point_count(tool); ++i)
      drawing::drawing_click_place(st, drawing::testing::exact_point(10 + 5.0 * i, 40 + 10.0f * i), {0, 0}, v);
    return &st.shapes.back();
  };
  place(33);  // a rectangle, selected
  apply_drawing_fill_alpha(st, 0.3f);
  EXPECT_FLOAT_EQ(std::get<drawing::Rectangle>(st.shapes[0]).style.fill_alpha, 0.3f);
  EXPECT_FLOAT_EQ(st.default_shape_style.fill_alpha, 0.3f);
  EXPECT_FLOAT_EQ(std::get<drawing::Rectangle>(*place(33)).style.fill_alpha, 0.3f);
  apply_drawing_fill_alpha(st, 1.5f);
  EXPECT_FLOAT_EQ(std::get<drawing::Rectangle>(st.shapes[1]).style.fill_alpha, 1.0f);
  apply_drawing_fill_alpha(st, NAN);  // unreadable: nothing changes
  EXPECT_FLOAT_EQ(st.default_shape_style.fill_alpha, 1.0f);
  // Hovering a width entry with a line selected: the line and both defaults take it.
  place(1);
  apply_drawing_width(st, 4.0f);
  EXPECT_FLOAT_EQ(std::get<drawing::TrendLine>(st.shapes[2]).style.width, 4.0f);
  EXPECT_FLOAT_EQ(st.default_line_style.width, 4.0f);
  EXPECT_FLOAT_EQ(st.default_shape_style.line.width, 4.0f);
}

// Restored drawings meet the start-up series first: placeholder bars with a live bar appended
// years later. Re-anchoring through that hole would flatten a fan and stretch cycles for good;
// they wait for the real series and keep their shape on it.
TEST(DrawingLayer, DrawingsWaitOutASeriesWithAHoleAndKeepTheirShape) {
  LayerFixture f;
  auto bars = [](std::int64_t first, int n, std::int64_t last_extra = 0) {
    auto s = std::make_shared<market::CandleSeries>();
    for (int i = 0; i < n; ++i) market::candle_series_push(*s, {first + i * 60'000LL, 1, 2, 0.5f, 1.5f, 1});
    if (last_extra) market::candle_series_push(*s, {last_extra, 1, 2, 0.5f, 1.5f, 1});
    return s;
  };
  const std::int64_t now = 1'800'000'000'000;
  const auto real = bars(now - 199 * 60'000LL, 200);
  f.w.drawings.shapes = {drawing::GannFan{drawing::ShapeId::v4(), {120, 100}, 6.0f, {}},
                         drawing::CyclicLines{drawing::ShapeId::v4(), 100, 30, 4, {}}};
  drawing::record_drawing_timestamps(f.w.drawings, real->time);
  const auto kept = f.w.drawings.shapes;

  const auto holed = bars(1'700'000'000'000, 300, now);
  EXPECT_TRUE(series_has_hole(holed->time));
  EXPECT_FALSE(series_has_hole(real->time));
  f.ctx.series = holed;
  f.ctx.series_changed = true;
  f.frame();
  EXPECT_TRUE(drawing::same_shape(f.w.drawings.shapes[0], kept[0]));
  EXPECT_TRUE(drawing::same_shape(f.w.drawings.shapes[1], kept[1]));

  // The real series, 50 bars longer at the front: the same moments, the same shape.
  f.ctx.series = bars(now - 249 * 60'000LL, 250);
  f.frame();
  const auto& fan = std::get<drawing::GannFan>(f.w.drawings.shapes[0]);
  EXPECT_NEAR(fan.origin.candle_idx, 170.0, 1e-6);
  EXPECT_FLOAT_EQ(fan.scale, 6.0f);
  const auto& cycles = std::get<drawing::CyclicLines>(f.w.drawings.shapes[1]);
  EXPECT_NEAR(cycles.start, 150.0, 1e-6);
  EXPECT_NEAR(cycles.period, 30.0, 1e-6);
}

// A drawing near the plot's top: the floating toolbar stays below every legend row (symbol line,
// OHLC row, "Add overlay", the price-pane indicator labels); a press on its handle that moves
// nothing leaves the undo history as it was.
TEST(DrawingLayer, ToolbarClearsTheLegendAndAStillPressAddsNoUndoStep) {
  using Kind = indicators::IndicatorKind;
  struct Case {
    const char* name;
    std::vector<Kind> price_pane;
    bool rsi_pane = false;  // an indicator in its own pane adds no legend row
  };
  const std::vector<Case> cases = {
      {"symbol and OHLC rows only", {}},
      {"SMA 20 and EMA 50", {Kind::Sma{20}, Kind::Ema{50}}, true},
      {"five indicator rows", {Kind::Sma{20}, Kind::Ema{50}, Kind::Sma{100}, Kind::Ema{200}, Kind::Vwap{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerFixture f;
    std::uint32_t id = 1;
    for (const Kind& k : c.price_pane) {
      state::ChartIndicator ind;
      ind.id = id++;
      ind.params = k;
      f.w.view.layout.indicators.push_back(ind);
    }
    if (c.rsi_pane) {
      state::ChartIndicator rsi;
      rsi.id = id++;
      rsi.params = Kind::Rsi{14};
      rsi.in_pane = true;
      f.w.view.layout.indicators.push_back(rsi);
    }
    // Where the legend draws its rows: the "Add overlay" row ends at 59, indicator labels below it.
    const std::vector<LegendRow> rows = legend_indicator_rows(f.w.view.layout.indicators, 0, 0, 0);
    ASSERT_EQ(rows.size(), c.price_pane.size());
    const float legend_bottom = rows.empty() ? 59.0f : rows.back().hit.max_y;

    set_chart_drawing_tool(f.w, 33);
    f.click(ImVec2(200, 20));
    f.click(ImVec2(400, 30));
    ASSERT_EQ(f.w.drawings.shapes.size(), 1u);
    f.frame();
    ASSERT_TRUE(f.w.drawing_ui.floating_toolbar_rect);
    EXPECT_GE(f.w.drawing_ui.floating_toolbar_rect->top, legend_bottom);
    const std::size_t steps = f.w.drawings.undo_stack.size();
    const auto before = f.w.drawings.shapes;
    f.click(ImVec2(400, 30));  // on the second handle, released where pressed
    EXPECT_EQ(f.w.drawings.undo_stack.size(), steps);
    EXPECT_TRUE(drawing::same_shape(f.w.drawings.shapes[0], before[0]));
    f.drag(ImVec2(400, 30), ImVec2(420, 60));  // a real move is one step
    EXPECT_EQ(f.w.drawings.undo_stack.size(), steps + 1);
  }
}

// A toolbar dragged away keeps its place while it shows; hidden and shown again for an armed
// tool, it stands where a new toolbar goes.
TEST(DrawingLayer, AToolbarShownAgainIsPlacedAfresh) {
  LayerFixture f;
  f.w.drawing_ui.drawing_toolbar_enabled = true;
  set_chart_drawing_tool(f.w, 33);
  f.frame();
  ASSERT_TRUE(f.w.drawing_ui.toolbar_pos);
  const Point home = *f.w.drawing_ui.toolbar_pos;
  const Point dragged{home.x + 100, home.y + 150};
  f.w.drawing_ui.toolbar_pos = dragged;
  f.frame();
  EXPECT_EQ(f.w.drawing_ui.toolbar_pos, std::optional<Point>(dragged));
  set_chart_drawing_tool(f.w, drawing::kSelectTool);
  f.frame();
  EXPECT_FALSE(f.w.drawing_ui.floating_toolbar_rect);
  set_chart_drawing_tool(f.w, 33);
  f.w.drawing_ui.drawing_toolbar_enabled = true;
  f.frame();
  EXPECT_EQ(f.w.drawing_ui.toolbar_pos, std::optional<Point>(home));
}

// Resting on a swatch shows its colour; a press on the chart closes the popup (and ends the
// selection) and puts the colour from before back, in the defaults and in the drawing.
TEST(DrawingStylePickers, ColourPopupClosedWithoutAChoicePutsTheColourBack) {
  LayerFixture f;
  f.place_line(33);
  ASSERT_EQ(f.w.drawings.shapes.size(), 1u);
  const drawing::ColorRgba before = *drawing::shape_color(f.w.drawings.shapes[0]);
  f.frame();
  ASSERT_TRUE(f.w.drawing_ui.toolbar_pos);
  const Point tb = *f.w.drawing_ui.toolbar_pos;
  f.click(ImVec2(tb.x + 6 + 13, tb.y + 4 + 13));  // the colour button
  ASSERT_EQ(GImGui->OpenPopupStack.Size, 1);
  EXPECT_NE(korvane::testing::drawn_text_by_size()[10.0f].find("Color"), std::string::npos);  // the popup's title
  const ImGuiWindow* popup = GImGui->OpenPopupStack[0].Window;
  ASSERT_NE(popup, nullptr);
  const ImVec2 min = popup->Pos, max(popup->Pos.x + popup->Size.x, popup->Pos.y + popup->Size.y);
  const drawing::ColorRgba third = drawing_color_swatches()[2];
  bool resting = false;
  for (float y = min.y + 2; y < max.y && !resting; y += 3)
    for (float x = min.x + 2; x < max.x && !resting; x += 3) {
      f.gui.mouse_move(ImVec2(x, y));
      f.frame();
      resting = drawing::shape_color(f.w.drawings.shapes[0]) == third;
    }
  ASSERT_TRUE(resting) << "no swatch of the third colour under the pointer";
  EXPECT_EQ(f.w.drawings.default_line_style.color, third);
  f.click(ImVec2(700, 450));  // on the chart, away from the drawing
  f.frame();
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
  EXPECT_EQ(*drawing::shape_color(f.w.drawings.shapes[0]), before);
  EXPECT_EQ(f.w.drawings.default_line_style.color, before);
  EXPECT_EQ(f.w.drawings.default_shape_style.line.color, before);
}

TEST(DrawingStylePickers, CrosshairMenuTitleIsSmall) {
  korvane::testing::HeadlessGui gui;
  ui::ThemeColors theme = ui::default_theme();
  gui.frame([&](ImDrawList*) { crosshair_style_menu(ui::Language::English, theme); });
  const std::string title(ui::tr(ui::TextKey{592}, ui::Language::English));
  std::string letters;
  for (char c : title)
    if (c != ' ') letters += c;
  EXPECT_NE(korvane::testing::drawn_text_by_size()[9.0f].find(letters), std::string::npos) << title;
}

// Opens the object tree at (500, 60): where its list starts and the top of its first row, after
// a heading of 9.5 points and 3 points of space.
struct TreeList {
  ImVec2 start;
  float first_row;
};
TreeList open_tree(LayerFixture& f) {
  f.w.drawing_ui.object_tree_open = true;
  f.w.drawing_ui.object_tree_pos = Point{500, 60};
  f.frame();
  f.frame();
  const ImGuiWindow* tree = ImGui::FindWindowByName("###object_tree_1");
  if (tree == nullptr || tree->DC.ChildWindows.Size != 1) return {};
  const ImVec2 start = tree->DC.ChildWindows[0]->DC.CursorStartPos;
  const float sp = ImGui::GetStyle().ItemSpacing.y;
  return {start, start.y + 9.5f + sp + 3 + sp};
}

// The object tree's indicator rows: hide, open the settings in the indicator modal, remove.
TEST(DrawingObjectTree, IndicatorRowsHideOpenSettingsAndRemove) {
  LayerFixture f;
  state::ChartIndicator sma;
  sma.id = 5;
  sma.params = indicators::IndicatorKind::Sma{20};
  f.w.view.layout.indicators.push_back(sma);
  const TreeList list = open_tree(f);
  ASSERT_GT(list.start.x, 0.0f);
  ASSERT_FALSE(f.w.view.layout.indicators.empty());
  const ImVec2 start = list.start;
  const float row = list.first_row;
  auto indicator = [&]() -> const state::ChartIndicator* {
    const auto& l = f.w.view.layout.indicators;
    return l.empty() ? nullptr : &l.front();
  };
  f.click(ImVec2(start.x + 120, row + 13));  // the row itself does nothing
  ASSERT_NE(indicator(), nullptr);
  EXPECT_TRUE(indicator()->visible);
  f.click(ImVec2(start.x + 10, row + 13));
  ASSERT_NE(indicator(), nullptr);
  EXPECT_FALSE(indicator()->visible);
  EXPECT_FALSE(f.w.menus.indicator_picker_open);
  // At the right end: Remove (18 points), 3 points, Settings (18 points).
  f.click(ImVec2(start.x + 244 - 18 - 3 - 9, row + 13));
  EXPECT_TRUE(f.w.menus.indicator_picker_open);
  EXPECT_EQ(f.w.view.studies.selected_indicator, std::optional<std::uint32_t>(5));
  f.w.menus.indicator_picker_open = false;
  f.click(ImVec2(start.x + 244 - 9, row + 13));
  EXPECT_EQ(indicator(), nullptr);
  EXPECT_TRUE(f.w.drawing_ui.object_tree_open);  // a press inside the tree keeps it open
}

// A drawing row: a 20-point visibility button at its left, lock and delete buttons of 18 points
// at its right end, and the row itself selecting wherever no button is.
TEST(DrawingObjectTree, DrawingRowButtonsAndTheRowAroundThem) {
  struct Case {
    const char* where;
    float x;  // from the row's left
    bool hidden, locked, deleted, selected;
  } cases[] = {
      {"visibility", 10, true, false, false, false},
      {"between visibility and label", 21.5f, false, false, false, true},
      {"label", 120, false, false, false, true},
      {"lock", 244 - 18 - 3 - 9, false, true, false, false},
      {"between lock and delete", 244 - 18 - 1.5f, false, false, false, true},
      {"delete", 244 - 9, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    LayerFixture f;
    const drawing::ShapeId id = drawing::ShapeId::v4();
    f.w.drawings.shapes.push_back(drawing::HorizontalLine{id, 100, {}});
    const TreeList list = open_tree(f);
    ASSERT_GT(list.start.x, 0.0f);
    f.click(ImVec2(list.start.x + c.x, list.first_row + 13));
    EXPECT_EQ(f.w.drawings.hidden_ids.contains(id), c.hidden);
    EXPECT_EQ(f.w.drawings.locked_ids.contains(id), c.locked);
    EXPECT_EQ(f.w.drawings.shapes.empty(), c.deleted);
    EXPECT_EQ(f.w.drawings.selected == id, c.selected);
  }
}

// The lock button shows the lock while the drawing is locked and the open lock while it is not:
// the glyphs painted inside the two buttons differ.
TEST(DrawingObjectTree, TheLockButtonShowsWhetherTheDrawingIsLocked) {
  auto lock_glyph = [](bool locked) {
    LayerFixture f;
    const drawing::ShapeId id = drawing::ShapeId::v4();
    f.w.drawings.shapes.push_back(drawing::HorizontalLine{id, 100, {}});
    if (locked) f.w.drawings.locked_ids.insert(id);
    const TreeList list = open_tree(f);
    const ImGuiWindow* tree = ImGui::FindWindowByName("###object_tree_1");
    std::vector<std::pair<float, float>> uvs;
    if (tree == nullptr || tree->DC.ChildWindows.Size != 1) return uvs;
    const ImDrawList* dl = tree->DC.ChildWindows[0]->DrawList;
    const float x0 = list.start.x + 244 - 18 - 3 - 18, y0 = list.first_row + 4;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (const ImDrawVert& v : dl->VtxBuffer) {
      if (v.pos.x < x0 || v.pos.x > x0 + 18 || v.pos.y < y0 || v.pos.y > y0 + 18) continue;
      if (v.uv.x == white.x && v.uv.y == white.y) continue;
      uvs.emplace_back(v.uv.x, v.uv.y);
    }
    return uvs;
  };
  const auto locked = lock_glyph(true), unlocked = lock_glyph(false);
  ASSERT_FALSE(locked.empty());
  ASSERT_FALSE(unlocked.empty());
  EXPECT_NE(locked, unlocked);
}

// The window is 260 points wide, a 32-point header over a list that shrinks to its rows up to
// H (0.55 of the screen's height); its texts at their sizes, the headings strong.
TEST(DrawingObjectTree, WindowFitsItsRowsAndTextsTakeTheirSizes) {
  LayerFixture f;
  f.w.drawings.shapes.push_back(drawing::HorizontalLine{drawing::ShapeId::v4(), 100, {}});
  open_tree(f);
  const float h = 0.55f * 700;
  const ImGuiWindow* tree = ImGui::FindWindowByName("###object_tree_1");
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->DC.ChildWindows.Size, 1);
  const ImGuiWindow* list = tree->DC.ChildWindows[0];
  EXPECT_EQ(tree->Size.x, 260.0f);
  EXPECT_EQ(tree->TitleBarHeight(), 0.0f);
  EXPECT_EQ(list->Pos.y, tree->Pos.y + 32);
  EXPECT_EQ(tree->Size.y, 32 + list->Size.y);
  EXPECT_LT(list->Size.y, h);
  EXPECT_NEAR(list->Size.y, list->ContentSize.y + 16, 1.0f);

  const auto by_size = korvane::testing::drawn_text_by_size();
  const struct {
    float size;
    const char* text;
  } texts[] = {{12, "ObjectTree"}, {9.5f, "DRAWINGS"}, {11, "H-Line"}, {10.5f, "ClearAllDrawings"}};
  for (const auto& t : texts) {
    const auto it = by_size.find(t.size);
    EXPECT_TRUE(it != by_size.end() && it->second.find(t.text) != std::string::npos) << t.text;
  }
  const ImFont* bold = ui::find_font(ui::FontFamily::Bold, 9.5f);
  for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
    if (g.size == 9.5f) EXPECT_EQ(g.font, bold) << static_cast<char>(g.code);

  // Many rows: the list stops at H and scrolls.
  for (int i = 0; i < 30; ++i)
    f.w.drawings.shapes.push_back(drawing::HorizontalLine{drawing::ShapeId::v4(), 100.0f + i, {}});
  f.frame();
  f.frame();
  EXPECT_EQ(list->Size.y, h);
  EXPECT_GT(list->ScrollMax.y, 0.0f);
}

// The object tree's frame: no inner margin, and a soft shadow 4 points below it in a window
// drawn right below the tree's.
TEST(DrawingObjectTree, FrameHasNoMarginAndAShadowBelow) {
  LayerFixture f;
  f.w.drawing_ui.object_tree_open = true;
  f.w.drawing_ui.object_tree_pos = Point{500, 60};
  f.frame();
  f.frame();
  ImGuiWindow* tree = ImGui::FindWindowByName("###object_tree_1");
  ImGuiWindow* shadow = ImGui::FindWindowByName("##object_tree_shadow_1");
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(shadow, nullptr);
  const ImVector<ImGuiWindow*>& order = ImGui::GetCurrentContext()->Windows;
  EXPECT_EQ(order.index_from_ptr(order.find(shadow)) + 1, order.index_from_ptr(order.find(tree)));
  EXPECT_EQ(tree->WindowPadding.x, 0.0f);
  EXPECT_EQ(tree->WindowPadding.y, 0.0f);
  // The list keeps an 8-point margin inside the frame.
  ASSERT_EQ(tree->DC.ChildWindows.Size, 1);
  EXPECT_EQ(tree->DC.ChildWindows[0]->ContentRegionRect.Min.x, tree->Pos.x + 8.0f);
  const ImU32 layer = ui::im(kit::fade(ui::Color{0, 0, 0, 100}, 0.2f));
  float lowest = -1;
  for (const ImDrawVert& v : shadow->DrawList->VtxBuffer)
    if (v.col == layer) lowest = std::max(lowest, v.pos.y);
  // The widest of the layers reaches the blur (16) past the offset (4) below the window.
  EXPECT_NEAR(lowest, tree->Rect().Max.y + 4 + 16 * 4 / 5.0f, 1.0f);
}

}  // namespace
}  // namespace korvane::chart::drawing_tools
