// A chart's drawings: painting 1,000 drawings of mixed kinds with the paint cache warm and cold,
// and hit testing the pointer against all of them.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>

#include "korvane-app/chart/drawing_tools/paint_cache.h"
#include "korvane-app/drawing/editing.h"
#include "korvane-app/drawing/placing.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;
using namespace korvane::drawing;
using chart::drawing_tools::DrawingPaintCache;
using chart::drawing_tools::RenderInputs;

// Matches the window of BM_PaintDrawings and the plot of bench_view. Its zero origin is the {0, 0}
// passed to the placing and hit-test calls.
constexpr chart::drawing_tools::PaneRect kPane{0, 0, 1600, 900};

ChartViewport bench_view() {
  ChartViewport v;
  v.first_index = 0;
  v.visible_count = 300;
  // 300 bars fill the 1,600-point width exactly.
  v.bar_spacing = 1600.0f / 300.0f;
  v.price_min = 80;
  v.price_max = 120;
  v.height = 900;
  v.volume_overlay = false;
  return v;
}

// 1,000 drawings cycling through the two-click and one-click tools of every family.
DrawingState mixed_drawings(const ChartViewport& v) {
  static constexpr DrawingTool kTools[] = {1,  2,  4,  6,  9,  14, 17, 29, 31, 33, 35, 38, 42, 43, 47,
                                           51, 54, 55, 60, 61, 62, 71, 75, 76, 78, 79, 80, 81, 84, 85};
  DrawingState st;
  for (int i = 0; i < 1000; ++i) {
    const DrawingTool tool = kTools[i % std::size(kTools)];
    set_active_drawing_tool(st, tool);
    // Keeps both anchors in view: x is at most 279 and the second click 291 of 300 bars, while
    // prices run from 85 to 117 within 80 to 120. For i = 10 the clicks are at (90, 95) and (102,
    // 98).
    const double x = (i * 37) % 280;
    const float p = 85 + static_cast<float>((i * 13) % 30);
    const ScreenPoint a = world_to_screen({x, p}, {0, 0}, v);
    const ScreenPoint b = world_to_screen({x + 12, p + 3}, {0, 0}, v);
    drawing_click_place(st, a, {0, 0}, v);
    // A tool back at kSelectTool means the first click completed the drawing, so the second is
    // left out. This is also why the tool is set anew for each drawing.
    if (st.tool != kSelectTool) drawing_click_place(st, b, {0, 0}, v);
  }
  st.undo_stack.clear();
  return st;
}

void BM_PaintDrawings(benchmark::State& state, bool warm) {
  testing::HeadlessGui gui(ImVec2(1600, 900));
  // As the GL renderer does: a thousand drawings need more than 16-bit indices reach.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  const ChartViewport v = bench_view();
  DrawingState st = mixed_drawings(v);
  const RenderInputs in{kPane, v, {}};
  DrawingPaintCache cache;
  for (auto _ : state) {
    // Clearing is inside the timed loop, so the cold figure includes freeing the old entries. In
    // the warm case the first iteration still fills the cache.
    if (!warm) cache = {};
    gui.frame([&](ImDrawList* dl) { benchmark::DoNotOptimize(render_drawings_cached(dl, cache, st, in, 0)); });
  }
}
BENCHMARK_CAPTURE(BM_PaintDrawings, cold, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintDrawings, warm, true)->Unit(benchmark::kMillisecond);

void BM_HitTest(benchmark::State& state) {
  const ChartViewport v = bench_view();
  DrawingState st = mixed_drawings(v);
  int i = 0;
  for (auto _ : state) {
    // Steps of 97 and 53 spread the pointer over the whole pane; the positions repeat after 14,400
    // iterations.
    const ScreenPoint p{static_cast<float>((i * 97) % 1600), static_cast<float>((i * 53) % 900)};
    ++i;
    benchmark::DoNotOptimize(hit_test_handles(st, p, {0, 0}, v));
    // Bodies are tested in world coordinates, handles in screen points, hence the conversion. Both
    // tests run even when a handle is hit.
    benchmark::DoNotOptimize(hit_test_shape_bodies(st, pointer_to_world(p, {0, 0}, v), {0, 0}, v));
  }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
