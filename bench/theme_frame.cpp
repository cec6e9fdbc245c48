// Per-frame cost of the look: deriving the GUI style from the theme and painting every
// icon's built-in picture, both done every frame in each native window.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/style.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane::ui;

// A headless context on the shared font atlas, inside a frame (the draw lists' shared data,
// circle tessellation and fonts, is set up by NewFrame).
struct Gui {
  Gui() : headless(ImVec2(1280, 720)) { headless.begin_frame(); }
  ~Gui() { headless.end_frame(); }
  korvane::testing::HeadlessGui headless;
  ImGuiContext* ctx = headless.ctx();
};

void BM_ApplyThemeStyle(benchmark::State& state) {
  Gui gui;
  ThemeColors theme = default_theme();
  for (auto _ : state) {
    apply_theme_style(theme, Language::English, gui.ctx);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ApplyThemeStyle);

void BM_PaintAllIcons(benchmark::State& state) {
  Gui gui;
  const korvane::kit::Color tint{220, 220, 230, 255};
  ImDrawList list(ImGui::GetDrawListSharedData());
  for (auto _ : state) {
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    for (int i = 0; i < static_cast<int>(kIconCount); ++i) {
      const float x = static_cast<float>(i % 20) * 30.0f, y = static_cast<float>(i / 20) * 30.0f;
      paint_icon(&list, ImVec2(x, y), ImVec2(x + 24, y + 24), static_cast<Icon>(i), tint);
    }
    benchmark::DoNotOptimize(list.VtxBuffer.Size);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kIconCount));
}
BENCHMARK(BM_PaintAllIcons);

}  // namespace

BENCHMARK_MAIN();
