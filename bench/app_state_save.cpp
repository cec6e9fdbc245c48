// The GUI thread's share of the periodic state save, with an App restored from a 20-chart
// state (10 indicators and 200 drawings per chart, 4 saved layouts): what the frame pays
// before the blocking pool builds the text and writes the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "korvane-app/app/app.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/tests/state/sample_state.h"
#include "korvane-core/feed/feed.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"

namespace {

using namespace korvane;

std::unique_ptr<app::App> restored_app(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "korvane");
  app::AppDeps deps;
  deps.runtime = std::make_unique<net::Runtime>(1, 1);
  deps.feeds = std::make_shared<feed::FeedRegistry>(feed::feed_registry_new("binance"));
  deps.clock = std::make_shared<kit::ManualClock>();
  deps.data_folder = root / "korvane";
  deps.start_network_tasks = false;
  auto a = std::make_unique<app::App>(std::move(deps));
  app::apply_cloud_settings(*a, state::testing::full_snapshot(20, 10, 200, 4));
  return a;
}

// Argument 0: nothing changed since the last save, the frame only takes the changed sections;
// 1: one chart changed before each save.
void BM_PeriodicSaveGuiThread(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "korvane_bench_state_save";
  auto a = restored_app(root);
  if (a->charts.windows.size() < 20)
    state.SkipWithError(("charts: " + std::to_string(a->charts.windows.size())).c_str());
  auto job = app::settings_save_job(*a);  // the first save takes every section
  auto& changed = a->charts.windows.begin()->second.view;
  for (auto _ : state) {
    if (state.range(0) == 1) changed.auto_scroll = !changed.auto_scroll;
    auto taken = app::settings_save_job(*a);
    benchmark::DoNotOptimize(taken);
    // The writer drops a job on the pool once it ran.
    state.PauseTiming();
    taken = {};
    state.ResumeTiming();
  }
  state.counters["snapshot_bytes"] = static_cast<double>(state::write_state_document(job()).size());
  a.reset();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_PeriodicSaveGuiThread)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The exit's snapshot, built whole on the GUI thread, after a first save and with nothing
// changed since.
void BM_ExitSnapshot(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "korvane_bench_exit_snapshot";
  auto a = restored_app(root);
  benchmark::DoNotOptimize(app::build_settings_snapshot(*a));
  for (auto _ : state) {
    auto snapshot = app::build_settings_snapshot(*a);
    benchmark::DoNotOptimize(snapshot);
  }
  a.reset();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ExitSnapshot)->Unit(benchmark::kMillisecond);

// The exit's work on the GUI thread after the theme: the document taken from the App and the
// state file written. Argument 0: no save before it (every chart's text written anew, as an exit
// soon after start-up); 1: after a periodic save with nothing changed since; 2: after one, with a
// live chart and a chart of a saved layout changed since.
void BM_ExitDocumentAndWrite(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "korvane_bench_exit_document";
  const auto file = root / "korvane" / "app_state.json";
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = restored_app(root);
    if (state.range(0) >= 1) (void)app::settings_save_job (*a)();
    if (state.range(0) == 2) {
      auto& view = a->charts.windows.begin()->second.view;
      view.auto_scroll = !view.auto_scroll;
      for (auto& layout : a->workspaces.model.saved_layouts)
        if (!layout.charts.entries.empty()) {
          layout.charts.entries.begin()->second.symbol = "SOLUSDT";
          break;
        }
    }
    state.ResumeTiming();
    const state::StateDocument doc = app::take_state_document(*a);
    if (!state::save_app_state(file, doc)) state.SkipWithError("write");
    state.PauseTiming();
    bytes = static_cast<size_t>(std::filesystem::file_size(file));
    a.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ExitDocumentAndWrite)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
