// The panel's bake request reaches the renderer after the frame, and the next frame shows the
// baked texture as the plot's image (GL under Xvfb).
#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/chart/chart_gpu.h"
#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/ui/theme.h"
#include "korvane-renderer/tests/gl_context.h"
#include "testing/display.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

// Looks through the draw data of the last rendered frame. The null check sits in the loop
// condition, so with no rendered frame the answer is false rather than a crash.
bool draws_texture(ImTextureID tex) {
  ImDrawData* dd = ImGui::GetDrawData();
  for (int i = 0; dd && i < dd->CmdListsCount; ++i)
    for (const ImDrawCmd& cmd : dd->CmdLists[i]->CmdBuffer)
      if (cmd.TextureId == tex) return true;
  return false;
}

TEST(PanelGpu, BakeAfterTheFrameAndImageOnTheNext) {
  renderer::testing::GlContext gl;
  if (!gl.ok()) KORVANE_SKIP_WITHOUT_DISPLAY(gl.error());
  korvane::testing::HeadlessGui gui;
  ChartGpu gpu;
  gpu.install(nullptr);
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 50; ++i) market::candle_series_push(*s, {i * 60000LL, 10, 12, 9, 11, 1});
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  // The renderer is read from gpu on each call because it stays null until run_bakes has built it.
  // The context is returned so that the test can read what the panel wrote into it.
  auto frame = [&] {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = s;
    ctx.asset_prefs = &prefs;
    ctx.renderer = gpu.renderer();
    ctx.bakes = gpu.bakes();
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 4, &st); });
    return ctx;
  };
  ChartPanelContext first = frame();
  EXPECT_EQ(gpu.renderer(), nullptr) << "the first bake builds the renderer";
  EXPECT_EQ(gpu.bakes()->size(), 1u);
  EXPECT_EQ(first.repaint_after_ms, std::optional<int>(0));
  // Runs outside the frame and drains the queue, which leaves the baked texture ready for the next
  // frame to draw.
  gpu.run_bakes();
  EXPECT_TRUE(gpu.bakes()->empty());
  auto tex = gpu.renderer()->texture_of(4);
  ASSERT_TRUE(tex);
  frame();
  EXPECT_TRUE(draws_texture(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*tex))));
  gpu.run_bakes();
  EXPECT_EQ(gpu.renderer()->render_count(4), 1u);  // nothing changed: no second render
  // The list names the charts to keep. Chart 4 is not in it, so its texture is dropped.
  std::uint32_t none[] = {1};
  gpu.prune(none);
  EXPECT_FALSE(gpu.renderer()->texture_of(4));
}

}  // namespace
}  // namespace korvane::chart
