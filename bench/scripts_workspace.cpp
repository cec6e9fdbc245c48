// The Scripts window's hot paths: one editor frame over a long script (parse status, static
// checks, the text box), and a moving-average crossover backtest over a million bars.
#include <benchmark/benchmark.h>

#include <string>

#include "korvane-app/scripts/script_backtest.h"
#include "korvane-app/scripts/script_test_run.h"
#include "korvane-app/scripts/scripts_window.h"
#include "korvane-script/src/parser/parser.h"
#include "testing/gui/headless_gui.h"

namespace {

// Each benchmark prepares its input before its loop, so only the frame, the parse with lint, or
// the backtest is timed. The first two run over the same generated source, which lets their times
// be compared. For 2000 lines the loop writes v0 to v1998, with sma lengths cycling from 5 to 54,
// and the plot is the last line. It reads v0 and v1, so `lines` must be at least 3 for both to
// exist.
std::string long_script(int lines) {
  std::string s;
  for (int i = 0; i < lines - 1; ++i)
    s += "let v" + std::to_string(i) + " = sma(close, " + std::to_string(5 + i % 50) + ") - ema(close, 9)\n";
  return s + "plot(v0 + v1)";
}

void BM_EditorFrame2000Lines(benchmark::State& st) {
  korvane::testing::HeadlessGui gui(ImVec2(1280, 800));
  korvane::scripts::ScriptsPanelState state;
  state.open = true;
  state.section = korvane::scripts::ScriptsSection::Editor;
  state.editor_source = long_script(2000);
  const korvane::scripts::ScriptsWindowContext ctx;
  // One state serves all frames, so what the window stores in it carries into the next frame.
  for (auto _ : st) gui.run_frame([&] { korvane::scripts::scripts_window(state, ctx); });
  st.counters["findings"] = static_cast<double>(state.diagnostics.size());
}
BENCHMARK(BM_EditorFrame2000Lines)->Unit(benchmark::kMillisecond);

void BM_ParseAndLint2000Lines(benchmark::State& st) {
  const std::string src = long_script(2000);
  for (auto _ : st) {
    auto program = korvane::script::parse_program(src);
    benchmark::DoNotOptimize(korvane::scripts::lint_program(*program, src.size()));
  }
}
BENCHMARK(BM_ParseAndLint2000Lines)->Unit(benchmark::kMillisecond);

void BM_BacktestCrossover1M(benchmark::State& st) {
  const std::string src = "output sma(close, 10) - sma(close, 30)";
  const korvane::scripts::SyntheticBars s = korvane::scripts::synthetic_bars(src, 1'000'000);
  std::vector<korvane::scripts::BacktestBar> bars(s.size());
  // Gathers the separate columns into one record per bar, outside the timed loop.
  for (std::size_t i = 0; i < s.size(); ++i) bars[i] = {s.time[i], s.open[i], s.high[i], s.low[i], s.close[i], 100};
  korvane::scripts::BacktestOptions options;
  options.limits = korvane::script::relaxed_limits(std::chrono::seconds(60));
  for (auto _ : st) {
    auto r = korvane::scripts::run_backtest_on_bars(src, 10000, bars, options);
    benchmark::DoNotOptimize(r);
    // -1 marks a run without a result, which a plain 0 would confuse with a backtest that made no
    // trades.
    st.counters["trades"] = r ? static_cast<double>(r->trade_count) : -1;
  }
}
BENCHMARK(BM_BacktestCrossover1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
