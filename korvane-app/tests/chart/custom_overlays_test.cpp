// Pinned indicator scripts on a chart panel: results come from runs off the GUI thread, made
// once per series state, so a broken script is evaluated (and reported) once, not every frame.
#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/overlays/custom_overlays.h"
#include "korvane-app/script_indicator/chart_overlay_eval.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"
#include "testing/synthetic_candles.h"

namespace korvane::chart {
namespace {

TEST(CustomOverlayBadges, ErrorTextsAreShortenedToOneLine) {
  EXPECT_EQ(shorten_error_text("a\nb\rc"), "a b c");
  std::string long_text;
  for (int i = 0; i < 20; ++i) long_text += "line " + std::to_string(i) + "\n";
  const std::string shown = shorten_error_text(long_text);
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
  EXPECT_EQ(shown.size(), 70u + 3u);
}

class CustomOverlaysOnChart : public ::testing::Test {
 protected:
  void SetUp() override { app::reset_custom_indicator_registry(); }
  void TearDown() override {
    if (st.studies.custom_overlays) st.studies.custom_overlays->wait_idle();
    app::reset_custom_indicator_registry();
  }
  std::optional<Rect> frame() {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 2, &st); });
    return ctx.plot_rect;
  }
  korvane::testing::HeadlessGui gui{ImVec2(1200, 700)};
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  std::shared_ptr<const market::CandleSeries> series =
      std::make_shared<market::CandleSeries>(korvane::testing::random_walk_candles(3000));
};

TEST_F(CustomOverlaysOnChart, ScriptsRunOncePerSeriesStateAndKeepTheirResults) {
  app::activate_custom_indicator("line", "Closes", "plot(close)");
  app::activate_custom_indicator("osc", "My RSI", "plot(rsi(close, 14))");
  app::activate_custom_indicator("bad", "Broken", "plot(((");
  frame();
  ASSERT_TRUE(st.studies.custom_overlays);
  st.studies.custom_overlays->wait_idle();
  for (int i = 0; i < 10; ++i) frame();
  auto& cache = *st.studies.custom_overlays;
  EXPECT_EQ(cache.runs_started(), 3u);
  ASSERT_NE(cache.result("bad"), nullptr);
  EXPECT_TRUE(cache.result("bad")->error);
  ASSERT_NE(cache.result("osc"), nullptr);
  EXPECT_EQ(cache.result("osc")->lines.size(), 1u);
  EXPECT_EQ(cache.result("line")->lines.at(0).values, series->close);

  // Unpinning drops the script from the chart at the next frame.
  app::deactivate_custom_indicator("bad");
  frame();
  EXPECT_EQ(cache.result("bad"), nullptr);
}

TEST_F(CustomOverlaysOnChart, DraggingAnOscillatorSplitterResizesItsPaneEverywhere) {
  app::activate_custom_indicator("osc", "My RSI", "plot(rsi(close, 14))");
  frame();
  st.studies.custom_overlays->wait_idle();
  const auto plot = frame();
  ASSERT_TRUE(plot);
  const ImVec2 grip((plot->left + plot->right) * 0.5f, plot->bottom - 60.0f);
  gui.mouse_move(grip);
  frame();
  gui.mouse_button(0, true);
  frame();
  gui.mouse_move(ImVec2(grip.x, grip.y - 30.0f));  // up: the pane grows
  frame();
  gui.mouse_button(0, false);
  frame();
  EXPECT_EQ(app::active_custom_indicators().at(0).pane_height, 90.0f);

  // Far down: it stops at 24.
  const ImVec2 grip2(grip.x, plot->bottom - 90.0f);
  gui.mouse_move(grip2);
  frame();
  gui.mouse_button(0, true);
  frame();
  gui.mouse_move(ImVec2(grip2.x, grip2.y + 200.0f));
  frame();
  gui.mouse_button(0, false);
  frame();
  EXPECT_EQ(app::active_custom_indicators().at(0).pane_height, 24.0f);
}

}  // namespace
}  // namespace korvane::chart
