// Pinned indicator scripts on a chart panel: results come from runs off the GUI thread, made
// once per series state, so a broken script is evaluated (and reported) once, not every frame.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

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

// The failed script's hover text: the name line, 6 points more than the item spacing, then the
// message; 420 points wide, its lines at the left, or at the right for right-to-left text.
TEST(CustomOverlayBadges, ErrorTooltipKeepsItsGapWidthAndSide) {
  for (const bool rtl : {false, true}) {
    korvane::testing::HeadlessGui gui;
    for (int frame = 0; frame < 2; ++frame)  // the second is sized by the first
      gui.run_frame([&] {
        ImGui::BeginTooltip();
        indicator_error_tooltip("RSI", "boom", rtl);
        ImGui::EndTooltip();
      });
    ImGui::SetCurrentContext(gui.ctx());
    ImGuiWindow* tip = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->Flags & ImGuiWindowFlags_Tooltip) tip = w;
    ASSERT_NE(tip, nullptr);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    float top[2] = {1e9f, 1e9f}, bottom[2] = {-1e9f, -1e9f}, min_x = 1e9f, max_x = -1e9f;
    const float mid = tip->DC.CursorStartPos.y + ImGui::GetFontSize() + 3.0f;
    for (const ImDrawVert& v : tip->DrawList->VtxBuffer) {
      if (v.col != text) continue;
      const int line = v.pos.y < mid ? 0 : 1;
      top[line] = std::min(top[line], v.pos.y);
      bottom[line] = std::max(bottom[line], v.pos.y);
      min_x = std::min(min_x, v.pos.x);
      max_x = std::max(max_x, v.pos.x);
    }
    const float start = tip->DC.CursorStartPos.x;
    EXPECT_GE(tip->ContentSize.x, 420.0f) << rtl;
    // Both lines of one font: their tops differ by a line, the spacing and the gap.
    EXPECT_NEAR(top[1] - top[0], ImGui::GetFontSize() + 6.0f + ImGui::GetStyle().ItemSpacing.y, 1.5f) << rtl;
    if (rtl) {
      EXPECT_NEAR(max_x, start + 420.0f, 2.0f);
      EXPECT_GT(min_x, start + 300.0f);
    } else {
      EXPECT_LT(min_x, start + 2.0f);
      EXPECT_LT(max_x, start + 100.0f);
    }
  }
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
