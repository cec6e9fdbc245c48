// CPU time of one full frame update, headless (no window, no GPU bake), with an offline App.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_update.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;

void BM_FullFrameUpdate(benchmark::State& state) {
  auto root = std::filesystem::temp_directory_path() / "korvane_bench_app_frame";
  std::filesystem::create_directories(root / "korvane");
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  auto clock = std::make_shared<kit::ManualClock>();
  app::AppDeps deps;
  deps.runtime = std::make_unique<net::Runtime>(1, 1);
  deps.feeds = std::make_shared<feed::FeedRegistry>(feed::feed_registry_new("binance"));
  deps.clock = clock;
  deps.data_folder = root / "korvane";
  deps.start_network_tasks = false;
  app::App a(std::move(deps));
  korvane::testing::HeadlessGui gui(ImVec2(1920, 1080));
  for (auto _ : state) {
    clock->advance(std::chrono::milliseconds(8));
    app::FrameContext frame(gui.ctx(), clock->now_mono());
    gui.run_frame([&] { app::app_update(a, frame); });
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_FullFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
