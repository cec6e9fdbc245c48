// Chart preparation per frame: filling the candle records, one bake of 5,000 visible bars
// (fill, upload, draw into the chart's texture), and a frame of four chart panels whose
// textures are re-used. The GL cases need an X display (Mesa under Xvfb).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/ui/theme.h"
#include "korvane-renderer/bake.h"
#include "korvane-renderer/tests/gl_context.h"
#include "testing/gui/headless_gui.h"
#include "testing/synthetic_candles.h"

namespace {

using namespace korvane;

constexpr std::size_t kBars = 5000;

renderer::ChartViewport wide_view(std::size_t bars) {
  renderer::ChartViewport v;
  v.width = 2000;
  v.height = 800;
  v.bar_spacing = 0.4f;  // 5,000 bars on 2,000 points (spacing below 1 only here, to fit them)
  v.visible_count = bars;
  v.total = bars;
  v.price_min = 0;
  v.price_max = 100000;
  return v;
}

// The renderer on `gl`'s context; null, with the case skipped, when either cannot be had.
std::unique_ptr<renderer::ChartRenderer> renderer_or_skip(benchmark::State& state,
                                                          const renderer::testing::GlContext& gl) {
  if (!gl.ok()) {
    state.SkipWithError(gl.error().c_str());
    return nullptr;
  }
  auto r = renderer::ChartRenderer::create(nullptr);
  if (!r) {
    state.SkipWithError(r.error().c_str());
    return nullptr;
  }
  return std::move(*r);
}

void BM_FillCandleRecords(benchmark::State& state) {
  auto s = testing::random_walk_candles(kBars);
  auto v = wide_view(kBars);
  renderer::CandleColors up{{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}}, down{{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
  std::vector<renderer::CandleVtx> out;
  for (auto _ : state) {
    renderer::fill_candle_records(out, s, v, up, down, false, 60000);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBars));
}
BENCHMARK(BM_FillCandleRecords);

// state.range(0): 1 renders into the texture, 0 fills and uploads only (what the renderer
// itself costs; under Mesa's llvmpipe the rasterisation of the draw runs on the CPU too).
void BM_BakeChart5000Bars(benchmark::State& state) {
  renderer::testing::GlContext gl;
  auto r = renderer_or_skip(state, gl);
  if (!r) return;
  auto series = std::make_shared<market::CandleSeries>(testing::random_walk_candles(kBars));
  renderer::ChartPaintCallback cb;
  cb.colors = ui::theme_colors_to_rgba(ui::default_theme());
  cb.has_target = state.range(0) != 0;
  cb.target_width = 2016;
  cb.target_height = 800;
  cb.series = series;
  cb.viewport = wide_view(kBars);
  float lo = *std::min_element(series->low.begin(), series->low.end());
  float hi = *std::max_element(series->high.begin(), series->high.end());
  cb.viewport.price_min = lo;
  cb.viewport.price_max = hi;
  std::uint64_t n = 0;
  for (auto _ : state) {
    cb.viewport.first_index = n++ % 2;  // a new key every time: always a full bake
    r->bake_chart_texture(cb);
  }
  glFinish();
}
BENCHMARK(BM_BakeChart5000Bars)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FrameFourChartsReusingTextures(benchmark::State& state) {
  renderer::testing::GlContext gl;
  auto r = renderer_or_skip(state, gl);
  if (!r) return;
  korvane::testing::HeadlessGui gui(ImVec2(1920, 1080));

  ui::ThemeColors theme = ui::default_theme();
  std::shared_ptr<const market::CandleSeries> series =
      std::make_shared<market::CandleSeries>(testing::random_walk_candles(20000));
  chart::ChartViewState charts[4];
  for (auto& c : charts) c.viewport.bar_spacing = 1.0f;  // about 900 bars per panel at 1 point a bar
  chart::AssetClassPrefsMap prefs;
  std::vector<renderer::ChartPaintCallback> bakes;
  auto frame = [&] {
    bakes.clear();
    gui.run_frame([&] {
      for (int i = 0; i < 4; ++i) {
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(i % 2) * 960, static_cast<float>(i / 2) * 540));
        ImGui::SetNextWindowSize(ImVec2(960, 540));
        ImGui::Begin(("chart" + std::to_string(i)).c_str());
        chart::ChartPanelContext c;
        c.theme = &theme;
        c.series = series;
        c.asset_prefs = &prefs;
        c.renderer = r.get();
        c.bakes = &bakes;
        chart::draw_chart_panel(c, static_cast<std::uint32_t>(i + 1), &charts[i]);
        ImGui::End();
      }
    });
    r->run_bakes(bakes);  // unchanged inputs: every bake is skipped
  };
  frame();
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_FrameFourChartsReusingTextures)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
