// The chart's indicators and pinned scripts: a frame of a chart with ten indicators over 5,000
// visible bars (results cached), a frame while a pinned script runs over 100,000 bars on its
// own thread, and a frame of the indicator modal over that chart.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/indicator_menu/indicator_modal.h"
#include "korvane-app/script_indicator/chart_overlay_eval.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"
#include "testing/synthetic_candles.h"

namespace {

using namespace korvane;
using IK = indicators::IndicatorKind;

void add_ten_indicators(chart::ChartViewState& st) {
  const IK overlays[] = {IK::Sma{20}, IK::Ema{50}, IK::Ema{200}, IK::Bollinger{20, 2.0f}, IK::SuperTrend{10, 3.0f},
                         IK::Vwap{}};
  const IK panes[] = {IK::Rsi{14}, IK::Macd{12, 26, 9}, IK::Atr{14}, IK::Obv{}};
  std::uint32_t id = 1;
  for (const IK& k : overlays) {
    state::ChartIndicator ind;
    ind.id = id++;
    ind.params = k;
    ind.color = {200, 120, 40};
    st.layout.indicators.push_back(ind);
  }
  std::uint32_t pane = 1;
  for (const IK& k : panes) {
    state::ChartIndicator ind;
    ind.id = id++;
    ind.params = k;
    ind.in_pane = true;
    ind.pane_id = pane;
    ind.color = {100, 180, 255};
    st.layout.indicators.push_back(ind);
    st.layout.indicator_panes.push_back({pane++, 90.0f});
  }
}

struct ChartBench {
  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  chart::AssetClassPrefsMap prefs;
  chart::ChartWindowState w = chart::new_chart_window_state();
  std::shared_ptr<const market::CandleSeries> series;

  explicit ChartBench(std::size_t bars)
      : series(std::make_shared<market::CandleSeries>(korvane::testing::random_walk_candles(bars))) {
    // The shell's GL back-end draws lists past 65,536 vertices; say so as it does.
    ImGui::SetCurrentContext(gui.ctx());
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    add_ten_indicators(w.view);
    w.view.viewport.bar_spacing = 0.3f;  // about 5,000 bars on the plot
  }
  void frame(bool modal = false) {
    chart::ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    gui.frame([&](ImDrawList*) {
      chart::draw_chart_panel(ctx, 1, &w.view);
      if (modal) chart::indicator_menu::indicator_modal_host(w, theme, 1);
    });
  }
};

void BM_TenIndicatorsFrame(benchmark::State& state) {
  ChartBench b(5000);
  b.frame();
  b.frame();
  for (auto _ : state) b.frame();
}
BENCHMARK(BM_TenIndicatorsFrame)->Unit(benchmark::kMicrosecond);

// Frames of a chart while a pinned script works through 100,000 bars on another thread.
void BM_FrameWhileOverlayScriptRuns(benchmark::State& state) {
  app::reset_custom_indicator_registry();
  app::activate_custom_indicator("00000000-0000-4000-8000-0000000000aa", "Heavy",
                                 "let a = sma(close, 50)\nlet b = ema(a, 20)\nlet c = wma(b, 30)\nplot(hma(c, 40))");
  ChartBench b(100'000);
  b.w.view.viewport.bar_spacing = 6.0f;
  std::uint64_t frames_while_running = 0;
  for (auto _ : state) {
    b.frame();
    if (b.w.view.studies.custom_overlays &&
        b.w.view.studies.custom_overlays->running("00000000-0000-4000-8000-0000000000aa"))
      ++frames_while_running;
  }
  state.counters["frames_while_running"] = static_cast<double>(frames_while_running);
  if (b.w.view.studies.custom_overlays) b.w.view.studies.custom_overlays->wait_idle();
  app::reset_custom_indicator_registry();
}
BENCHMARK(BM_FrameWhileOverlayScriptRuns)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_IndicatorModalFrame(benchmark::State& state) {
  ChartBench b(5000);
  b.w.menus.indicator_picker_open = true;
  b.frame(true);
  for (auto _ : state) b.frame(true);
}
BENCHMARK(BM_IndicatorModalFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
