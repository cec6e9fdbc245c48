// Painting every drawing kind headless into a draw list at two zoom levels, the frame's
// handles and the paint cache.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "korvane-app/chart/drawing_tools/paint_cache.h"
#include "korvane-app/chart/drawing_tools/renderer.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/drawing/editing.h"
#include "korvane-app/drawing/placing.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::drawing_tools {
namespace {

using namespace drawing;

constexpr PaneRect kPane{40, 30, 840, 630};

ChartViewport zoom(float spacing, float lo, float hi) {
  ChartViewport v;
  v.first_index = 0;
  v.visible_count = static_cast<std::uint64_t>(800 / spacing);
  v.bar_spacing = spacing;
  v.price_min = lo;
  v.price_max = hi;
  v.height = 600;
  v.volume_overlay = false;
  return v;
}

struct Series {
  std::vector<std::int64_t> time;
  std::vector<float> open, high, low, close;
  Series() {
    for (int i = 0; i < 200; ++i) {
      time.push_back(1'700'000'000'000 + i * 60000LL);
      const float c = 100 + 10 * std::sin(i * 0.1f);
      open.push_back(c - 0.5f);
      close.push_back(c);
      high.push_back(c + 1);
      low.push_back(c - 1.5f);
    }
  }
  SeriesColumns cols() const { return {time, open, high, low, close}; }
};

// One drawing of the tool's kind placed through its clicks inside the visible area.
Shape place(DrawingTool tool, const ChartViewport& v) {
  DrawingState st;
  set_active_drawing_tool(st, tool);
  const WorldPoint pts[] = {{10, 95}, {20, 105}, {30, 98}, {40, 108}, {50, 101}};
  auto screen = [&](const WorldPoint& p) { return world_to_screen(p, {kPane.min_x, kPane.min_y}, v); };
  if (is_freehand_tool(tool)) {
    begin_freehand_stroke(st, pts[0]);
    for (int i = 1; i < 5; ++i) append_freehand_point(st, screen(pts[i]), {kPane.min_x, kPane.min_y}, v);
    end_freehand_stroke(st);
  } else {
    const std::size_t n = std::min<std::size_t>(tool_point_count(tool), 5);
    for (std::size_t i = 0; i < n && st.shapes.empty(); ++i)
      drawing_click_place(st, screen(pts[i]), {kPane.min_x, kPane.min_y}, v);
    if (st.shapes.empty()) finish_open_placement(st);
  }
  EXPECT_EQ(st.shapes.size(), 1u) << int(tool);
  return st.shapes.empty() ? Shape{} : st.shapes[0];
}

TEST(DrawingRender, EveryKindPaintsInsideThePaneAtTwoZooms) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  for (const ChartViewport& v : {zoom(8, 80, 120), zoom(3, 60, 140)}) {
    const RenderInputs in{kPane, v, series.cols()};
    for (DrawingTool tool = 1; tool < kToolCount; ++tool) {
      SCOPED_TRACE(::testing::Message() << "tool " << int(tool) << " spacing " << v.bar_spacing);
      const Shape shape = place(tool, v);
      gui.frame([&](ImDrawList* dl) {
        const int c0 = dl->CmdBuffer.Size - 1;  // the window's own commands come before
        dl->PushClipRect(ImVec2(kPane.min_x, kPane.min_y), ImVec2(kPane.max_x, kPane.max_y), true);
        const int v0 = dl->VtxBuffer.Size;
        render_drawing(dl, shape, in, true, false, false);
        ASSERT_GT(dl->VtxBuffer.Size, v0) << "paints nothing";
        // Some of it is visible, and nothing escapes the pane's clip.
        bool visible = false;
        for (int i = v0; i < dl->VtxBuffer.Size; ++i) {
          const ImVec2 p = dl->VtxBuffer[i].pos;
          visible = visible || (p.x >= kPane.min_x && p.x <= kPane.max_x && p.y >= kPane.min_y && p.y <= kPane.max_y);
        }
        EXPECT_TRUE(visible);
        for (int k = std::max(c0 + 1, 0); k < dl->CmdBuffer.Size; ++k) {
          const ImDrawCmd& cmd = dl->CmdBuffer[k];
          if (cmd.ElemCount == 0) continue;
          EXPECT_GE(cmd.ClipRect.x, kPane.min_x);
          EXPECT_LE(cmd.ClipRect.z, kPane.max_x);
        }
        dl->PopClipRect();
      });
    }
  }
}

TEST(DrawingRender, HiddenPaintsNothingAndLockedShowsItsTag) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  const Shape r = place(33, v);
  const ShapeId id = shape_id(r);
  gui.frame([&](ImDrawList* dl) {
    const int v0 = dl->VtxBuffer.Size;
    render_drawings(dl, std::span(&r, 1), in, id, std::nullopt, {}, {id});
    EXPECT_EQ(dl->VtxBuffer.Size, v0);
    render_drawings(dl, std::span(&r, 1), in, std::nullopt, std::nullopt, {}, {});
    const int plain = dl->VtxBuffer.Size - v0;
    const int v1 = dl->VtxBuffer.Size;
    render_drawings(dl, std::span(&r, 1), in, id, std::nullopt, {id}, {});
    EXPECT_GT(dl->VtxBuffer.Size - v1, plain);  // handles and the lock tag
  });
  EXPECT_EQ(color_to_color32({0.7f, 1.2f, -0.1f, 1.0f}), IM_COL32(178, 255, 0, 255));
}

TEST(DrawingRender, PaintCacheReusesUntilSomethingChanges) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  DrawingState st;
  st.shapes = {place(1, v), place(14, v)};
  DrawingPaintCache cache;
  int first = 0, second = 0;
  gui.frame([&](ImDrawList* dl) {
    const int v0 = dl->VtxBuffer.Size;
    EXPECT_FALSE(render_drawings_cached(dl, cache, st, in, 1));
    first = dl->VtxBuffer.Size - v0;
  });
  gui.frame([&](ImDrawList* dl) {
    const int v0 = dl->VtxBuffer.Size;
    EXPECT_TRUE(render_drawings_cached(dl, cache, st, in, 2));  // series changes do not matter here
    second = dl->VtxBuffer.Size - v0;
  });
  EXPECT_EQ(first, second);
  st.selected = shape_id(st.shapes[0]);
  gui.frame([&](ImDrawList* dl) { EXPECT_FALSE(render_drawings_cached(dl, cache, st, in, 2)); });
  // A drawing painted from the series follows the forming bar.
  st.shapes.push_back(place(8, v));
  gui.frame([&](ImDrawList* dl) { EXPECT_FALSE(render_drawings_cached(dl, cache, st, in, 2)); });
  gui.frame([&](ImDrawList* dl) { EXPECT_TRUE(render_drawings_cached(dl, cache, st, in, 2)); });
  gui.frame([&](ImDrawList* dl) { EXPECT_FALSE(render_drawings_cached(dl, cache, st, in, 3)); });
}

// The key no longer reads the drawings: every edit must move it, and idle frames must not.
TEST(DrawingRender, PaintKeyFollowsEveryEditButNotIdleFrames) {
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  const ScreenPoint pane_min{kPane.min_x, kPane.min_y};
  DrawingState st;
  set_active_drawing_tool(st, 1);
  drawing_click_place(st, world_to_screen({10, 95}, pane_min, v), pane_min, v);
  drawing_click_place(st, world_to_screen({20, 105}, pane_min, v), pane_min, v);
  ASSERT_EQ(st.shapes.size(), 1u);
  record_drawing_timestamps(st, series.time);
  const ShapeId id = shape_id(st.shapes[0]);
  st.selected = id;

  using Edit = void (*)(DrawingState&, const ChartViewport&);
  const std::pair<const char*, Edit> edits[] = {
      {"restyle",
       [](DrawingState& s, const ChartViewport&) {
         s.default_line_style.width = 3;
         apply_style_to_selected(s);
       }},
      {"drag",
       [](DrawingState& s, const ChartViewport& vp) {
         const ScreenPoint m{kPane.min_x, kPane.min_y};
         ASSERT_TRUE(drawing_pointer_pressed(s, world_to_screen({15, 100}, m, vp), m, vp));
         ASSERT_TRUE(drag_drawing_update(s, world_to_screen({18, 101}, m, vp), m, vp));
       }},
      {"undo", [](DrawingState& s, const ChartViewport&) { drawing_undo(s); }},
      {"redo", [](DrawingState& s, const ChartViewport&) { drawing_redo(s); }},
      {"text", [](DrawingState& s, const ChartViewport&) { set_drawing_text(s, "x"); }},
      {"duplicate", [](DrawingState& s, const ChartViewport&) { (void)duplicate_drawing(s, *s.selected); }},
      {"bars prepended",
       [](DrawingState& s, const ChartViewport&) {
         std::vector<std::int64_t> times = Series().time;
         times.insert(times.begin(), times.front() - 60000);
         reanchor_drawings_from_timestamps(s, times);
       }},
  };
  std::uint64_t key = drawing_paint_key(st, in, 1);
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    edit(st, v);
    const std::uint64_t next = drawing_paint_key(st, in, 1);
    EXPECT_NE(next, key);
    key = next;
  }
  // Idle frames and a series update that moves no anchor keep the key.
  EXPECT_EQ(drawing_paint_key(st, in, 2), key);
  std::vector<std::int64_t> times = series.time;
  times.insert(times.begin(), times.front() - 60000);
  reanchor_drawings_from_timestamps(st, times);
  EXPECT_EQ(drawing_paint_key(st, in, 3), key);
}

TEST(DrawingRender, CyclicLinesPaintOnlyCyclesInThePane) {
  ::korvane::testing::HeadlessGui gui(ImVec2(900, 700));
  const Series series;
  const ChartViewport v = zoom(8, 80, 120);
  const RenderInputs in{kPane, v, series.cols()};
  const Shape few = CyclicLines{ShapeId::v4(), 10, 20, 3, {}};
  const Shape huge = CyclicLines{ShapeId::v4(), 10, 20, 4294967295u, {}};
  int a = 0, b = 0;
  gui.frame([&](ImDrawList* dl) {
    int v0 = dl->VtxBuffer.Size;
    render_drawing(dl, few, in, false, false, false);
    a = dl->VtxBuffer.Size - v0;
    v0 = dl->VtxBuffer.Size;
    render_drawing(dl, huge, in, false, false, false);
    b = dl->VtxBuffer.Size - v0;
  });
  EXPECT_GT(a, 0);
  EXPECT_LE(b, a * 3);  // about 100 visible bars / 20 per cycle: a handful of lines
}

}  // namespace
}  // namespace korvane::chart::drawing_tools
