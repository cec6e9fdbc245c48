// The chart layers drawn by the shell under a real X display: pixels read back where the
// chart's own geometry puts the volume bars, a price-pane indicator, a sub-pane line and the
// rows of a heatmap chart's depth table.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/layout.h"
#include "korvane-app/chart/overlays/depth_table.h"
#include "korvane-app/chart/overlays/volume_band.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/theme.h"
#include "testing/display.h"

namespace korvane::chart {
namespace {

// The shell window, the ImGui window and the layouts recomputed in the tests share this size, so a
// position from compute_chart_layout serves directly as a pixel coordinate in the image read back.
constexpr float kW = 640, kH = 400;

// The tests fill the public fields before the first step and read pixels, window and st after the
// last one.
struct ChartProbe final : shell::Application {
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  std::shared_ptr<const market::CandleSeries> series;
  DepthHistoryReader depth;
  std::optional<ImVec2> mouse;
  std::optional<HeatmapWindow> window;
  shell::Image pixels;

  void update(shell::FrameContext& frame) override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kW, kH));
    // With padding or a border the chart would start inside the window, off the {0, 0, kW, kH}
    // rectangle from which the tests compute their sample points.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    ctx.read_depth_history = depth;
    // Written in each frame just before the panel is drawn, so a test's position wins over that of
    // the real pointer.
    if (mouse) ImGui::GetIO().MousePos = *mouse;
    draw_chart_panel(ctx, 1, &st);
    // The context lives for one frame only; the window is kept because the depth table test
    // recomputes its table from the same time range.
    window = ctx.heatmap_window;
    ImGui::End();
    ImGui::PopStyleVar(2);
    frame.read_back("", [this](const shell::Image& i) { pixels = i; });
  }
  bool persist_gui_memory() const override { return false; }
};

// Sum of the red, green and blue differences, 0 to 765, with alpha ignored: {250, 10, 250, 255}
// against {255, 0, 255} gives 5 + 10 + 5 = 20.
int distance(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 3> b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

std::unique_ptr<shell::Shell> open_shell() {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  shell::WindowOptions options;
  options.title = "Overlay test";
  options.inner_size = {static_cast<int>(kW), static_cast<int>(kH)};
  auto opened = shell::Shell::open("korvane-overlay-test", options);
  // The error is read only when opening failed; the caller then gets null and stops at its own
  // ASSERT_TRUE.
  EXPECT_TRUE(opened) << opened.error();
  return opened ? std::move(*opened) : nullptr;
}

TEST(OverlaysRender, VolumeBarsIndicatorAndSubPaneLineWhereTheGeometrySaysSo) {
  // Checked before the shell opens, because open_shell records a failed expectation when it gets
  // no window.
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  auto sh = open_shell();
  ASSERT_TRUE(sh);
  auto probe_owned = std::make_unique<ChartProbe>();
  // Moving the unique_ptr into the shell leaves the object at its address, so this reference still
  // reaches the state after adopt.
  ChartProbe& probe = *probe_owned;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 200; ++i)
    market::candle_series_push(*s, {1'700'000'000'000LL + i * 60000LL, 100, 101, 99, 100.5f, 50});
  probe.series = s;
  probe.st.show_drawing_sidebar = false;
  probe.st.show_crosshair = false;
  probe.st.studies.show_legend = false;
  // The same 80 goes into compute_chart_layout and volume_band_height below; change them together.
  probe.st.vol_pane_h = 80;
  state::ChartIndicator sma;
  sma.id = 1;
  sma.params = indicators::IndicatorKind::Sma{5};
  sma.color = {255, 0, 255};
  sma.line_width = 4;
  probe.st.layout.indicators.push_back(sma);
  state::ChartIndicator in_pane = sma;
  // The copy needs its own id, since the study caches are keyed by it, and its pane_id must match
  // the pane added below.
  in_pane.id = 2;
  in_pane.color = {0, 255, 255};
  in_pane.in_pane = true;
  in_pane.pane_id = 1;
  probe.st.layout.indicators.push_back(in_pane);
  probe.st.layout.indicator_panes.push_back({1, 100});
  sh->adopt(std::move(probe_owned));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sh->step());
  ASSERT_EQ(probe.pixels.width, static_cast<std::uint32_t>(kW));

  const ChartLayout l = compute_chart_layout({0, 0, kW, kH}, probe.st.layout.indicator_panes, false, true, 80, "BTC");
  const Rect& p = l.plot;
  const ChartViewport& v = probe.st.viewport;
  // The newest bar's volume bar fills the band (all volumes equal) in the bull colour.
  const float x = bar_center_x(v, static_cast<double>(s->size() - 1), p.left);
  const float band = volume_band_height(p.height(), true, 80);
  ASSERT_GT(band, 0);
  const auto bull = kit::unmultiply(probe.theme.volume_bull);
  const float opacity = volume_bar_style(v.bar_spacing).opacity;
  // Halfway up a full band is inside the bar; the background sample is taken in the same column,
  // near the top of the plot.
  auto vol_px = probe.pixels.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(p.bottom - band * 0.5f));
  auto bg_px = probe.pixels.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(p.top + 5));
  EXPECT_NE(vol_px, bg_px);
  // A translucent bar blends with what is behind it, so the theme's colour is compared only when
  // the bar is opaque.
  if (opacity == 1.0f && bull.a == 255) {
    EXPECT_LT(distance(vol_px, {bull.r, bull.g, bull.b}), 30);
  }

  // The SMA of a flat close is a horizontal magenta line at that price.
  const float y = price_to_y(v, 100.5f, p.top);
  auto line_px = probe.pixels.pixel(static_cast<std::uint32_t>((p.left + p.right) / 2), static_cast<std::uint32_t>(y));
  EXPECT_LT(distance(line_px, {255, 0, 255}), 60)
      << int(line_px[0]) << " " << int(line_px[1]) << " " << int(line_px[2]);

  // In the sub-pane the same flat line runs through the pane's middle.
  const float pane_mid = p.bottom + 5 + 50;
  // 5 is the space between plot and pane, 50 half the pane's height of 100. The value range of a
  // constant series widens evenly both ways, which centres the line.
  auto pane_px =
      probe.pixels.pixel(static_cast<std::uint32_t>((p.left + p.right) / 2), static_cast<std::uint32_t>(pane_mid));
  EXPECT_LT(distance(pane_px, {0, 255, 255}), 60)
      << int(pane_px[0]) << " " << int(pane_px[1]) << " " << int(pane_px[2]);
}

TEST(OverlaysRender, DepthTableRowsWhereTheLayoutPutsThem) {
  if (!korvane::testing::have_x_display()) KORVANE_SKIP_WITHOUT_DISPLAY("no X display");
  auto sh = open_shell();
  ASSERT_TRUE(sh);
  auto probe_owned = std::make_unique<ChartProbe>();
  ChartProbe& probe = *probe_owned;
  constexpr std::int64_t t0 = 1'700'000'000'000LL;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 30; ++i) market::candle_series_push(*s, {t0 + i * 60000LL, 100, 101, 99, 100, 5});
  probe.series = s;
  // One book at the end of the bars: levels 100..119 on a 1.0 step, the lowest one heaviest.
  auto book = std::make_shared<market::HeatmapBuffer>(market::heatmap_buffer_new(1.0f));
  market::HeatmapColumn c;
  c.time = t0 + 30 * 60000LL;
  c.row_height = 1.0f;
  for (std::int32_t row = 100; row < 120; ++row)
    c.rows.push_back({row, row == 100 ? 4.0f : 1.0f, row == 100 ? 4.0f : 1.0f});
  book->columns.push_back(c);
  // The lambda holds its own shared pointer, so the book lives as long as the reader does.
  probe.depth = [book](const std::function<void(const market::HeatmapBuffer&)>& fn) { fn(*book); };
  ChartViewState& st = probe.st;
  st.chart_type = 9;
  st.show_drawing_sidebar = false;
  st.studies.show_legend = false;
  st.studies.heatmap_settings.auto_fit_to_buffer = false;
  st.studies.heatmap_settings.price_rows = 40;  // one bin per price unit over 90..130
  st.viewport.volume_overlay = false;
  // A first fit or auto scaling could replace the 90..130 range on which the bins and the
  // pointer's price depend.
  st.initial_fit_done = true;
  st.viewport.auto_scale = false;
  st.viewport.price_min = 90;
  st.viewport.price_max = 130;
  const Rect p = compute_chart_layout({0, 0, kW, kH}, {}, false, false, st.vol_pane_h, st.symbol).plot;
  ChartViewport v = st.viewport;
  // No frame has run yet, so the copy gets the plot's height for price_to_y: 100.5 lies (130 -
  // 100.5) / 40 = 0.7375 of the way down.
  v.height = p.height();
  const Point pointer{p.left + 100, price_to_y(v, 100.5f, p.top)};
  probe.mouse = ImVec2(pointer.x, pointer.y);
  sh->adopt(std::move(probe_owned));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sh->step());
  ASSERT_TRUE(probe.window);

  // Built from the plot, range, bin count, book and pointer given to the panel, so its rows should
  // match the drawn ones.
  const auto table =
      depth_table_layout(p, probe.st.viewport, 40, probe.window->from_ms, probe.window->to_ms, *book, pointer);
  ASSERT_TRUE(table);
  // The pointer's row with four on each side: row i is at 104.5 - i, so row 4 is 100.5 and row 8
  // is 96.5, below the book's lowest level.
  ASSERT_EQ(table->rows.size(), 9u);
  // Rows 104.5 down to 96.5: the pointer's (100.5) is the heaviest, those below it are empty.
  ASSERT_TRUE(table->rows[4].pointer);
  ASSERT_EQ(table->rows[8].total(), 0.0f);
  // Rows start 20 below the box's origin and are 13 high; row 4 starts at 20 + 52 = 72 and is
  // sampled at 80.
  auto px = [&](std::size_t row) {
    const float top = table->origin.y + 20.0f + 13.0f * static_cast<float>(row);
    return probe.pixels.pixel(static_cast<std::uint32_t>(table->origin.x + 8), static_cast<std::uint32_t>(top + 8));
  };
  const auto heavy = px(4), light = px(0), empty = px(8);
  // The box's own fill where a row is empty, a blue band growing with the row's total.
  EXPECT_LT(distance(empty, {9, 13, 21}), 30) << int(empty[0]) << " " << int(empty[1]) << " " << int(empty[2]);
  // Index 2 is the blue channel; the sums are computed as int, so adding the margin cannot wrap at
  // 255.
  EXPECT_GT(light[2], empty[2] + 5);
  EXPECT_GT(heavy[2], light[2] + 15);
}

}  // namespace
}  // namespace korvane::chart
