// CPU time of one full frame update, headless (no window, no GPU bake), with an offline App.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "korvane-app/app/app.h"
#include "korvane-app/app/frame_update.h"
#include "korvane-app/market/market_state.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;

// state.range(0): 0 = the default workspace, 1 = four chart panels of 1,000 bars each.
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
  // Past the sign-in gate without a backend, so the frames are full frames.
  deps.load_session = [] { return std::optional<auth::AuthSession>(auth::offline_session()); };
  deps.backend_client = [] { return std::optional<auth::AuthClient>(); };
  app::App a(std::move(deps));
  if (state.range(0) == 1) {
    app::AppChartStates charts(a.charts.windows);
    workspaces::apply_preset_layout(a.workspaces.model, charts, workspaces::LayoutPreset::ChartFocused);
    auto series = feed::make_locked<market::CandleSeries>();
    series->write([](market::CandleSeries& s) {
      for (int i = 0; i < 1000; ++i) {
        const float o = 100.0f + static_cast<float>(i % 13), c = i % 2 ? o + 2 : o - 2;
        market::candle_series_push(s, {1'700'000'000'000LL + i * 60'000LL, o, o + 3, o - 3, c, 4});
      }
    });
    for (auto& [id, w] : a.charts.windows) a.market->symbols[w.view.symbol].series = series;
  }
  korvane::testing::HeadlessGui gui(ImVec2(1920, 1080));
  for (auto _ : state) {
    clock->advance(std::chrono::milliseconds(8));
    app::FrameContext frame(gui.ctx(), clock->now_mono());
    gui.run_frame([&] { app::app_update(a, frame); });
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_FullFrameUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
