// The chart layers drawn by the shell under a real X display: pixels read back where the
// chart's own geometry puts the volume bars, a price-pane indicator and a sub-pane line.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/layout.h"
#include "korvane-app/chart/overlays/volume_band.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/shell/shell.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {
namespace {

constexpr float kW = 640, kH = 400;

struct ChartProbe final : shell::Application {
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  std::shared_ptr<const market::CandleSeries> series;
  shell::Image pixels;

  void update(shell::FrameContext& frame) override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kW, kH));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    draw_chart_panel(ctx, 1, &st);
    ImGui::End();
    ImGui::PopStyleVar(2);
    frame.read_back("", [this](const shell::Image& i) { pixels = i; });
  }
  bool persist_gui_memory() const override { return false; }
};

int distance(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 3> b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST(OverlaysRender, VolumeBarsIndicatorAndSubPaneLineWhereTheGeometrySaysSo) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  shell::WindowOptions options;
  options.title = "Overlay test";
  options.inner_size = {static_cast<int>(kW), static_cast<int>(kH)};
  auto opened = shell::Shell::open("korvane-overlay-test", options);
  ASSERT_TRUE(opened) << opened.error();
  auto sh = std::move(*opened);
  auto probe_owned = std::make_unique<ChartProbe>();
  ChartProbe& probe = *probe_owned;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 200; ++i) market::candle_series_push(*s, {1'700'000'000'000LL + i * 60000LL, 100, 101, 99, 100.5f, 50});
  probe.series = s;
  probe.st.show_drawing_sidebar = false;
  probe.st.show_crosshair = false;
  probe.st.studies.show_legend = false;
  probe.st.vol_pane_h = 80;
  state::ChartIndicator sma;
  sma.id = 1;
  sma.params = indicators::IndicatorKind::Sma{5};
  sma.color = {255, 0, 255};
  sma.line_width = 4;
  probe.st.layout.indicators.push_back(sma);
  state::ChartIndicator in_pane = sma;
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
  auto vol_px = probe.pixels.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(p.bottom - band * 0.5f));
  auto bg_px = probe.pixels.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(p.top + 5));
  EXPECT_NE(vol_px, bg_px);
  if (opacity == 1.0f && bull.a == 255) {
    EXPECT_LT(distance(vol_px, {bull.r, bull.g, bull.b}), 30);
  }

  // The SMA of a flat close is a horizontal magenta line at that price.
  const float y = price_to_y(v, 100.5f, p.top);
  auto line_px = probe.pixels.pixel(static_cast<std::uint32_t>((p.left + p.right) / 2), static_cast<std::uint32_t>(y));
  EXPECT_LT(distance(line_px, {255, 0, 255}), 60) << int(line_px[0]) << " " << int(line_px[1]) << " " << int(line_px[2]);

  // In the sub-pane the same flat line runs through the pane's middle.
  const float pane_mid = p.bottom + 5 + 50;
  auto pane_px = probe.pixels.pixel(static_cast<std::uint32_t>((p.left + p.right) / 2), static_cast<std::uint32_t>(pane_mid));
  EXPECT_LT(distance(pane_px, {0, 255, 255}), 60) << int(pane_px[0]) << " " << int(pane_px[1]) << " " << int(pane_px[2]);
}

}  // namespace
}  // namespace korvane::chart
