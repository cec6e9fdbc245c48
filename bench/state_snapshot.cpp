// The settings snapshot written every 5 seconds on the GUI thread and read once at start-up:
// 20 charts of 10 indicators and 200 drawings each, 4 saved layouts and every section.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <malloc.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/chart_texts.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/tests/state/sample_state.h"
#include "peers/state_snapshot_text.h"

namespace {

using namespace korvane::state;

// glibc raises its mmap and trim thresholds as a process frees large blocks, and the terminal
// has raised them by its first frame (11.4 MB and 22.8 MB after a start with this file, read
// from the running process). A fresh bench process has not: each save's megabytes of text would
// be fresh pages, and the figures would depend on which benchmarks ran before. Held here at the
// terminal's values.
const bool kHeapAsInTheTerminal = [] {
  mallopt(M_MMAP_THRESHOLD, 11 << 20);
  mallopt(M_TRIM_THRESHOLD, 22 << 20);
  return true;
}();

const testing::SampleRecords& records() {
  static const testing::SampleRecords r = testing::sample_records(20, 10, 200, 4);
  return r;
}

// The same live charts with saved layouts that hold only their dock (no chart states).
const testing::SampleRecords& records_light_layouts() {
  static const testing::SampleRecords r = [] {
    testing::SampleRecords out = testing::sample_records(20, 10, 200, 4);
    for (auto& l : out.layouts.entries) l.charts = {};
    return out;
  }();
  return r;
}

// Records -> file text, as a save makes it when every chart changed: the charts, live and in the
// saved layouts, written straight to text, the other sections as values. Argument 1: saved
// layouts carry their charts; 0: they hold only their docks. The save takes the layouts' records
// over: each run's copy of them is made outside the timed region.
void BM_BuildAndWriteText(benchmark::State& state) {
  const auto& r = state.range(0) ? records() : records_light_layouts();
  testing::SampleRecords rest = r;
  rest.bundle.charts.entries.clear();
  rest.layouts = {};
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KeptList<WorkspaceLayout> layouts = r.layouts;
    state.ResumeTiming();
    StateDocument doc;
    SharedChartStates live;
    // The live charts by their records (a save shares them with the open windows).
    for (const auto& [key, chart] : r.bundle.charts.entries)
      live.emplace_hint(live.end(), key, std::shared_ptr<const PersistedChartState>(std::shared_ptr<void>(), &chart));
    doc.charts = write_chart_texts(std::move(live), {});
    doc.layouts = write_layout_texts(std::move(layouts), {});
    doc.snapshot = testing::snapshot_from(rest);
    doc.snapshot.workspaces.reset();
    const std::string text = write_state_document(doc);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildAndWriteText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Records -> section values -> file text, every record through its value tree.
void BM_BuildTreesAndWriteText(benchmark::State& state) {
  const auto& r = state.range(0) ? records() : records_light_layouts();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = write_settings_snapshot(testing::snapshot_from(r));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildTreesAndWriteText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The JSON layer alone over the state file: section values -> text, and text -> section values.
void BM_WriteTextOnly(benchmark::State& state) {
  const SettingsSnapshot snap = testing::snapshot_from(records());
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = write_settings_snapshot(snap);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteTextOnly)->Unit(benchmark::kMillisecond);

// The file's text as a read finds it; its peer, a simdjson document parse of the same bytes, is in
// peers/state_snapshot_simdjson.cpp. `kept`: the snapshot is freed outside the timed region, as
// the start keeps it (the saves write back from it) and the peer's parser keeps its document.
void parse_text(benchmark::State& state, bool kept) {
  const std::string& text = state_bench::state_text();
  std::optional<decltype(read_settings_snapshot(text))> snap;
  for (auto _ : state) {
    snap.emplace(read_settings_snapshot(text));
    if (!*snap) state.SkipWithError("read");
    benchmark::DoNotOptimize(*snap);
    if (kept) state.PauseTiming();
    snap.reset();
    if (kept) state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseTextOnly(benchmark::State& state) { parse_text(state, false); }
BENCHMARK(BM_ParseTextOnly)->Unit(benchmark::kMillisecond);

void BM_ParseTextKept(benchmark::State& state) { parse_text(state, true); }
BENCHMARK(BM_ParseTextKept)->Unit(benchmark::kMillisecond);

// The same reads with the data-parallel pool held to the calling thread.
void BM_ParseTextOneThread(benchmark::State& state) {
  const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  parse_text(state, false);
}
BENCHMARK(BM_ParseTextOneThread)->Unit(benchmark::kMillisecond);

void BM_ParseTextKeptOneThread(benchmark::State& state) {
  const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  parse_text(state, true);
}
BENCHMARK(BM_ParseTextKeptOneThread)->Unit(benchmark::kMillisecond);

// Text -> snapshot -> every section through its strict reader.
void BM_ReadBack(benchmark::State& state) {
  const std::string text = write_settings_snapshot(testing::snapshot_from(records()));
  for (auto _ : state) {
    auto snap = read_settings_snapshot(text);
    auto bundle = read_panel_bundle(*snap->panel_settings, testing::record_formats());
    auto layouts = read_workspace_layouts(*snap->workspaces);
    auto keys = read_keybind_map(*snap->keybinds, korvane::kit::JsonSource::Tree);
    auto screener = read_screener_state(*snap->screener, korvane::kit::JsonSource::Tree);
    if (!bundle || bundle->charts.entries.size() != 20 || !layouts || !keys || !screener) state.SkipWithError("read");
    benchmark::DoNotOptimize(bundle);
  }
}
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond);

// What a periodic save leaves on the GUI thread: a copy of the kept snapshot (the text, the
// flush and the rename run on the blocking pool).
void BM_CopySnapshot(benchmark::State& state) {
  const SettingsSnapshot snap = testing::snapshot_from(records());
  for (auto _ : state) {
    SettingsSnapshot copy = snap;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopySnapshot)->Unit(benchmark::kMillisecond);

// The whole save, flushed to the disk and renamed over the old file.
void BM_SaveFile(benchmark::State& state) {
  const auto path =
      std::filesystem::temp_directory_path() / ("korvane-bench-state-" + std::to_string(::getpid())) / "app_state.json";
  const SettingsSnapshot snap = testing::snapshot_from(records());
  for (auto _ : state) benchmark::DoNotOptimize(save_app_state(path, snap));
  std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond);

}  // namespace

const std::string& state_bench::state_text() {
  static const std::string text = write_settings_snapshot(testing::snapshot_from(records()));
  return text;
}

// `--write-state=<folder>` writes the benchmark's 20-chart state as <folder>/app_state.json and
// exits: the start-up measurement (bench/startup_phases.sh) starts the terminal over it.
int main(int argc, char** argv) {
  constexpr std::string_view kWriteState = "--write-state=";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with(kWriteState)) continue;
    const std::filesystem::path folder(arg.substr(kWriteState.size()));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Without the floating News window: its feed has no local double, and the measured runs
    // reach nothing but 127.0.0.1.
    testing::SampleRecords r = records();
    if (r.bundle.live_workspace) r.bundle.live_workspace->floating.clear();
    auto saved = save_app_state(folder / "app_state.json", testing::snapshot_from(r));
    if (!saved) {
      std::fprintf(stderr, "write-state: %s\n", saved.error().c_str());
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
