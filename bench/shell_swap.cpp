// Frame rate of the shell with three native windows (the main one and two floating ones), for
// each way of syncing the buffer swaps to the display. Needs an X display (DISPLAY).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>

#include "korvane-app/shell/shell.h"

namespace {

using namespace korvane::shell;

struct ThreeWindows final : Application {
  void update(FrameContext& frame) override {
    ImGui::GetBackgroundDrawList()->AddText(ImVec2(10, 10), IM_COL32_WHITE, "main");
    for (const char* key : {"float-1", "float-2"}) {
      NativeWindowView w = frame.native_window(key, key, Rect{100, 100, 640, 400});
      ContextScope scope(w.gui);
      ImGui::GetBackgroundDrawList()->AddText(ImVec2(10, 10), IM_COL32_WHITE, key);
    }
  }
  bool persist_gui_memory() const override { return false; }
};

void BM_ThreeWindowFrames(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    state.SkipWithError("no X display");
    return;
  }
  WindowOptions options;
  options.title = "swap bench";
  options.inner_size = {1280, 800};
  auto shell = Shell::open("korvane-bench", options);
  if (!shell) {
    state.SkipWithError(shell.error().c_str());
    return;
  }
  (*shell)->adopt(std::make_unique<ThreeWindows>());
  (*shell)->set_swap_sync(static_cast<SwapSync>(state.range(0)));
  for (int i = 0; i < 5; ++i) (*shell)->step();  // windows open, first uploads done
  for (auto _ : state) (*shell)->step();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) == 0 ? "every window" : state.range(0) == 1 ? "main only" : "none");
}
BENCHMARK(BM_ThreeWindowFrames)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
