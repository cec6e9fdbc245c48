// The layers over and below a chart's price pane: a frame of a chart with five price-pane
// indicators, an RSI pane, the volume band and the legend (300 visible bars, caches warm); the
// heatmap image rebuilt from 3,600 columns x 256 rows; a heatmap chart frame that re-uses
// its image; and the frame's poll of a pinned script that starts a long run (it must not wait
// for the run: a frame's budget is a few milliseconds).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <deque>
#include <functional>
#include <span>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/overlays/heatmap_image.h"
#include "korvane-app/script_indicator/chart_overlay_eval.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"
#include "testing/synthetic_candles.h"

namespace {

using namespace korvane;

// The snapshot taken at i x 250 ms: `rows` rows of `row_height` from `first_row` up; sizes are
// whole lots, or with `fractional` sizes that seldom repeat.
market::HeatmapColumn depth_column(std::size_t i, int rows, float row_height = 1.0f, std::int32_t first_row = 49872,
                                   bool fractional = false) {
  market::HeatmapColumn c;
  c.time = static_cast<std::int64_t>(i) * 250;
  c.row_height = row_height;
  c.mid = (static_cast<float>(first_row) + static_cast<float>(rows) / 2) * row_height;
  for (int r = 0; r < rows; ++r) {
    const float k = fractional ? 1.0f + 0.001f * static_cast<float>((r * 31 + i * 17) % 997) : 1.0f;
    c.rows.push_back({first_row + r, r < rows / 2 ? k * (1.0f + static_cast<float>((r * 7 + i) % 13)) : 0.0f,
                      r >= rows / 2 ? k * (1.0f + static_cast<float>((r * 5 + i) % 11)) : 0.0f});
  }
  return c;
}

std::vector<market::HeatmapColumn> depth_columns(std::size_t n, int rows, float row_height = 1.0f,
                                                 std::int32_t first_row = 49872) {
  std::vector<market::HeatmapColumn> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(depth_column(i, rows, row_height, first_row));
  return out;
}

void BM_HeatmapImageBuild(benchmark::State& state) {
  auto cols = depth_columns(3600, 256);
  chart_types::HeatmapSettings s;
  s.price_rows = 256;
  chart::HeatmapImageInput in{0, 3600 * 250, 250, 49872, 50128, 1600};
  std::shared_ptr<renderer::HeatmapImage> last;
  for (auto _ : state) {
    auto r = chart::build_heatmap_image(cols, s, in, std::move(last));
    last = std::get<chart::HeatmapImageBuilt>(r).image;
    benchmark::DoNotOptimize(last.get());
  }
}
BENCHMARK(BM_HeatmapImageBuild)->Unit(benchmark::kMillisecond);

// One new column batch on the full 3,600 x 256 image: the buffer is full, so the new snapshot
// drops the oldest; the window is the chart's, whose last bar still has room. The changed
// pixel columns for the upload come with the image. Argument 1: fractional sizes, whose
// percentile moves more often; 2: as 1 with the window moving with the snapshots (fitted to
// the buffer), so every column moves.
void BM_HeatmapImageUpdate(benchmark::State& state) {
  const bool fractional = state.range(0) != 0, slide = state.range(0) == 2;
  std::deque<market::HeatmapColumn> buffer;
  std::vector<market::HeatmapColumn> all;
  chart_types::HeatmapSettings s;
  s.price_rows = 256;
  chart::HeatmapImageInput in{0, 3600 * 250 + 60'000, 250, 49872, 50128, 1600};
  chart::HeatmapImageState st;
  std::shared_ptr<renderer::HeatmapImage> image;
  std::size_t next = 0;
  auto restart = [&] {
    in.from = 0;
    in.to = 3600 * 250 + 60'000;
    buffer.clear();
    for (next = 0; next < 3600; ++next) buffer.push_back(depth_column(next, 256, 1.0f, 49872, fractional));
    all.assign(buffer.begin(), buffer.end());
    image = std::get<chart::HeatmapImageBuilt>(chart::heatmap_image_rebuild(st, all, s, in, std::move(image))).image;
  };
  restart();
  std::size_t recoloured = 0, batches = 0;
  for (auto _ : state) {
    if (next == 3600 + 200) {  // the window's last bar filled: start again
      state.PauseTiming();
      restart();
      state.ResumeTiming();
    }
    market::HeatmapColumn added = depth_column(next++, 256, 1.0f, 49872, fractional);
    buffer.pop_front();
    std::size_t dropped = 1;
    if (slide) {
      in.from += 250, in.to += 250;
      dropped = 0;  // left the window
    }
    auto r = chart::heatmap_image_update(st, in, dropped, std::span(&added, 1), std::move(image));
    image = std::get<chart::HeatmapImageBuilt>(r).image;
    recoloured +=
        image->changed.size() == 1 && image->changed[0] == std::pair<std::uint32_t, std::uint32_t>{0, image->width};
    ++batches;
    benchmark::DoNotOptimize(image.get());
  }
  state.counters["recoloured"] =
      static_cast<double>(recoloured) / static_cast<double>(std::max<std::size_t>(batches, 1));
}
BENCHMARK(BM_HeatmapImageUpdate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_IndicatorChartFrame(benchmark::State& state) {
  korvane::testing::HeadlessGui gui(ImVec2(1600, 900));
  ui::ThemeColors theme = ui::default_theme();
  chart::AssetClassPrefsMap prefs;
  chart::ChartViewState st;
  std::shared_ptr<const market::CandleSeries> series =
      std::make_shared<market::CandleSeries>(korvane::testing::random_walk_candles(5000));
  using IK = indicators::IndicatorKind;
  const IK kinds[] = {IK::Sma{20}, IK::Ema{50}, IK::Bollinger{20, 2.0f}, IK::SuperTrend{10, 3.0f},
                      IK::Ichimoku{9, 26, 52}};
  std::uint32_t id = 1;
  for (const IK& k : kinds) {
    state::ChartIndicator ind;
    ind.id = id++;
    ind.params = k;
    ind.color = {200, 120, 40};
    st.layout.indicators.push_back(ind);
  }
  state::ChartIndicator rsi;
  rsi.id = id++;
  rsi.params = IK::Rsi{14};
  rsi.in_pane = true;
  rsi.pane_id = 1;
  rsi.pane_guides.visible = true;
  st.layout.indicators.push_back(rsi);
  st.layout.indicator_panes.push_back({1, 120.0f});
  st.viewport.bar_spacing = 5.0f;  // about 300 bars on the plot
  auto frame = [&] {
    chart::ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    gui.frame([&](ImDrawList*) { chart::draw_chart_panel(ctx, 1, &st); });
  };
  frame();
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_IndicatorChartFrame)->Unit(benchmark::kMicrosecond);

// A heatmap chart of 900 one-second bars over depth snapshots from `snapshots`.
struct HeatmapChart {
  korvane::testing::HeadlessGui gui{ImVec2(1600, 900)};
  ui::ThemeColors theme = ui::default_theme();
  chart::AssetClassPrefsMap prefs;
  chart::ChartViewState st;
  std::shared_ptr<const market::CandleSeries> series;
  std::function<std::vector<market::HeatmapColumn>(std::int64_t, std::int64_t)> snapshots;
  std::int64_t window_to = 900 * 1000;
  std::uint64_t revision = 1;

  HeatmapChart() {
    st.chart_type = 9;
    st.studies.heatmap_settings.price_rows = 256;
    auto bars = std::make_shared<market::CandleSeries>();
    for (int i = 0; i < 900; ++i)
      market::candle_series_push(*bars, {i * 1000LL, 100, 104, 99, 100.0f + static_cast<float>(i % 7) * 0.5f, 1});
    series = bars;
  }
  void frame() {
    chart::ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    ctx.heatmap_window = chart::HeatmapWindow{0, window_to, 250};
    ctx.heatmap_revision = revision;
    ctx.heatmap_snapshots = snapshots;
    gui.frame([&](ImDrawList*) { chart::draw_chart_panel(ctx, 1, &st); });
  }
};

void BM_HeatmapChartFrame(benchmark::State& state) {
  HeatmapChart chart;
  auto cols = depth_columns(3600, 256, 0.05f, 1940);  // 97 .. 109.8
  chart.snapshots = [&](std::int64_t, std::int64_t) { return cols; };
  chart.frame();
  chart.frame();
  const auto& cache = chart.st.studies.heatmap_image;
  const void* image = cache ? cache->image.get() : nullptr;
  for (auto _ : state) chart.frame();
  if (image == nullptr || cache->image.get() != image) state.SkipWithError("image rebuilt");
}
BENCHMARK(BM_HeatmapChartFrame)->Unit(benchmark::kMicrosecond);

// The same chart frame when the depth buffer took one new snapshot (and dropped its oldest):
// the two short copies under the buffer's lock, the image's update and the frame. The window
// reaches one bar past the snapshots, as while the last bar forms.
void BM_HeatmapChartFrameNewColumn(benchmark::State& state) {
  HeatmapChart chart;
  chart.window_to = 960 * 1000;
  std::deque<market::HeatmapColumn> buffer;
  std::size_t next = 0;
  auto restart = [&] {
    buffer.clear();
    for (next = 0; next < 3600; ++next) buffer.push_back(depth_column(next, 256, 0.05f, 1940));
    ++chart.revision;
  };
  chart.snapshots = [&](std::int64_t from, std::int64_t to) {
    auto lo = std::lower_bound(buffer.begin(), buffer.end(), from,
                               [](const market::HeatmapColumn& c, std::int64_t t) { return c.time < t; });
    auto hi = std::upper_bound(lo, buffer.end(), to,
                               [](std::int64_t t, const market::HeatmapColumn& c) { return t < c.time; });
    return std::vector<market::HeatmapColumn>(lo, hi);
  };
  restart();
  chart.frame();
  chart.frame();
  for (auto _ : state) {
    if (next == 3600 + 200) {
      state.PauseTiming();
      restart();
      chart.frame();
      state.ResumeTiming();
    }
    buffer.pop_front();
    buffer.push_back(depth_column(next++, 256, 0.05f, 1940));
    ++chart.revision;
    chart.frame();
  }
}
BENCHMARK(BM_HeatmapChartFrameNewColumn)->Unit(benchmark::kMicrosecond);

// 300 visible footprint bars of 40 price levels each, cells with numbers.
void BM_FootprintChartFrame(benchmark::State& state) {
  korvane::testing::HeadlessGui gui(ImVec2(3800, 1000));
  // As the OpenGL renderer of the shell: draw lists beyond 65,536 vertices.
  ImGui::SetCurrentContext(gui.ctx());
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ui::ThemeColors theme = ui::default_theme();
  chart::AssetClassPrefsMap prefs;
  chart::ChartViewState st;
  chart::set_chart_type(st, 8);
  auto bars = std::make_shared<market::CandleSeries>();
  chart_types::LiveFootprint fp;
  for (int i = 0; i < 300; ++i) {
    market::candle_series_push(*bars, {i * 60000LL, 100, 104, 96, 100.0f + static_cast<float>(i % 5) - 2.0f, 100});
    chart_types::FootprintBar b;
    b.time = i * 60000LL;
    for (int l = 0; l < 40; ++l) {
      const float buy = static_cast<float>((l * 7 + i) % 13), sell = static_cast<float>((l * 5 + i) % 11);
      b.levels[96.0f + static_cast<float>(l) * 0.2f] = {buy, sell};
      b.buy_volume += buy;
      b.sell_volume += sell;
    }
    b.delta = b.buy_volume - b.sell_volume;
    chart_types::footprint_bar_update_poc(b);
    fp.completed.push_back(std::move(b));
  }
  st.studies.footprint_tick_size = 0.2f;
  std::shared_ptr<const market::CandleSeries> series = bars;
  auto frame = [&] {
    chart::ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    ctx.footprint = &fp;
    gui.frame([&](ImDrawList*) { chart::draw_chart_panel(ctx, 1, &st); });
  };
  frame();
  st.viewport.bar_spacing = 12.0f;  // 300 bars on the 3,700-point plot
  st.auto_scroll = false;
  frame();
  frame();
  for (auto _ : state) frame();
  state.counters["visible"] = static_cast<double>(st.viewport.visible_count);
  state.counters["cached"] = static_cast<double>(st.studies.footprint_cache.size());
}
BENCHMARK(BM_FootprintChartFrame)->Unit(benchmark::kMicrosecond);

void BM_CustomOverlayPollStartsALongRun(benchmark::State& state) {
  auto series = std::make_shared<market::CandleSeries>(korvane::testing::random_walk_candles(100'000));
  const std::vector<app::CustomIndicatorEntry> entries{
      {"slow", "Slow", "let a = sma(close, 50)\nlet b = ema(a, 50)\nlet c = rsi(b, 14)\nplot(wma(c, 30))"}};
  for (auto _ : state) {
    app::CustomOverlayCache cache;
    cache.poll(entries, series);
    state.PauseTiming();
    cache.wait_idle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CustomOverlayPollStartsALongRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
