// Every script built-in over 1,000,000 bars, whole-series and bar by bar, next to the
// indicator library's computation of the same quantity where it has one. The ns_per_bar
// counter is the figure to watch (aim: no built-in beyond 3x its library counterpart).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/indicators/momentum.h"
#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/volatility.h"
#include "korvane-core/indicators/volume.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-script/src/runtime/registry.h"
#include "testing/synthetic_candles.h"

using namespace korvane;
using namespace korvane::script;

namespace {

constexpr std::size_t kBars = 1'000'000;

// The walk is built on the first call and shared by reference afterwards. Whoever calls first pays
// for it, which is why the timed functions call this before their loops.
const market::CandleSeries& bars() {
  static const market::CandleSeries s = testing::random_walk_candles(kBars);
  return s;
}

// Argument shapes: o h l c v are the price columns, b the condition close > open, any
// other token a Number.
Args whole_args(const std::string& spec) {
  const auto& s = bars();
  Args args;
  std::size_t pos = 0;
  // Splits on commas: for "c,14" the first token ends at 1 and pos becomes 2, the second ends at 4
  // and pos becomes 5, past the end, so the loop stops. A token that is neither a column letter
  // nor numeric, an empty one included, makes std::stod throw.
  while (pos < spec.size()) {
    std::size_t end = spec.find(',', pos);
    if (end == std::string::npos) end = spec.size();
    const std::string t = spec.substr(pos, end - pos);
    if (t == "o")
      args.push_back(Value::series(s.open));
    else if (t == "h")
      args.push_back(Value::series(s.high));
    else if (t == "l")
      args.push_back(Value::series(s.low));
    else if (t == "c")
      args.push_back(Value::series(s.close));
    else if (t == "v")
      args.push_back(Value::series(s.volume));
    else if (t == "b") {
      BoolSeriesData d(kBars);
      // A bar that closes exactly at its open counts as false, here and in bar_args, so both modes
      // see the same condition.
      for (std::size_t i = 0; i < kBars; ++i) d[i] = s.close[i] > s.open[i];
      args.push_back(Value::bool_series(std::move(d)));
    } else
      args.push_back(Value::number(std::stod(t)));
    pos = end + 1;
  }
  return args;
}

// One argument of a streaming call: a price column, the condition, or a constant.
struct BarArg {
  char column = 0;  // o h l c v b, or 0 for a constant
  double number = 0;
};

// Reads the same grammar as whole_args but keeps only the column letter or the constant, leaving
// the lookup of each bar's value to bar_args. The two parsers must accept the same letters, since
// one spec string serves both modes.
std::vector<BarArg> bar_arg_spec(const std::string& spec) {
  std::vector<BarArg> out;
  std::size_t pos = 0;
  while (pos < spec.size()) {
    std::size_t end = spec.find(',', pos);
    if (end == std::string::npos) end = spec.size();
    const std::string t = spec.substr(pos, end - pos);
    // The length test comes first so that t[0] is never read from an empty token. A single digit
    // is not among the letters and falls through to the constant: "c,2" gives {'c', 0} and {0,
    // 2.0}.
    if (t.size() == 1 && std::string_view("ohlcvb").find(t[0]) != std::string_view::npos)
      out.push_back({t[0], 0});
    else
      out.push_back({0, std::stod(t)});
    pos = end + 1;
  }
  return out;
}

// The argument shapes are parsed once, so the figure is the built-in's, not the string handling.
Args bar_args(const std::vector<BarArg>& spec, std::size_t i) {
  const auto& s = bars();
  Args args;
  // Reserving up front keeps the list to one growth at most per bar; this runs a million times a
  // pass inside the timed region.
  args.reserve(spec.size());
  for (const BarArg& a : spec) {
    switch (a.column) {
      case 'o':
        args.push_back(Value::number(s.open[i]));
        break;
      case 'h':
        args.push_back(Value::number(s.high[i]));
        break;
      case 'l':
        args.push_back(Value::number(s.low[i]));
        break;
      case 'c':
        args.push_back(Value::number(s.close[i]));
        break;
      case 'v':
        args.push_back(Value::number(s.volume[i]));
        break;
      case 'b':
        args.push_back(Value::boolean(s.close[i] > s.open[i]));
        break;
      // Column 0, a constant: the same number is passed again on every bar.
      default:
        args.push_back(Value::number(a.number));
    }
  }
  return args;
}

// An hour of CPU time and the largest 64-bit byte count, so that the sandbox limits do not cut a
// pass short and turn a timing into an error.
SandboxLimits generous() {
  SandboxLimits l;
  l.cpu_soft = l.cpu_hard = std::chrono::hours(1);
  l.mem_cap_bytes = ~0ull;
  return l;
}

// The rate is bars times iterations over the elapsed time, and kInvert turns it into seconds per
// bar. A pass of 2 ms over 1,000,000 bars gives 2e-9, shown as 2n. The value must stay equal to
// the number of bars one iteration handles.
benchmark::Counter per_bar() {
  return benchmark::Counter(static_cast<double>(kBars),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Argument copies are made outside the timed region.
void whole(benchmark::State& state, std::string name, std::string spec) {
  bars();
  for (auto _ : state) {
    state.PauseTiming();
    // The arguments are made again for each pass because the dispatch below takes them by move and
    // leaves nothing to reuse.
    Args args = whole_args(spec);
    EvalCounter counter = sandbox_run_start(generous(), make_cancel_flag());
    state.ResumeTiming();
    auto r = dispatch_builtin(name, std::move(args), Span{1, 1, 1}, counter);
    // Reports the built-in's own message, so a row with a wrong name or argument shape shows as an
    // error and not as a very fast result.
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["ns_per_bar"] = per_bar();
}

// Includes building each bar's argument list, as the streaming evaluator does.
void streaming(benchmark::State& state, std::string name, std::string spec) {
  bars();
  const std::vector<BarArg> arg_spec = bar_arg_spec(spec);
  for (auto _ : state) {
    // A new table for each pass starts the built-in without history; one kept across passes would
    // carry the last bars of one pass into the first bars of the next.
    BuiltinStateTable table;
    EvalCounter counter = sandbox_run_start(generous(), make_cancel_flag());
    for (std::size_t i = 0; i < kBars; ++i) {
      // The table and the 7 stay the same for the whole pass, so all the bars belong to one call
      // site and its state can build up from bar to bar.
      auto r = dispatch_builtin_streaming(name, bar_args(arg_spec, i), table, 7, Span{1, 1, 1}, counter);
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["ns_per_bar"] = per_bar();
}

// The function gets the shared series by reference, so there are no arguments to build or to leave
// out of the timing.
template <typename F>
void library(benchmark::State& state, F f) {
  const auto& s = bars();
  for (auto _ : state) benchmark::DoNotOptimize(f(s));
  state.counters["ns_per_bar"] = per_bar();
}

// The name serves both as the dispatch key and as the tail of the benchmark's name. The spec uses
// the argument grammar of whole_args, and stream says whether a bar by bar run is registered as
// well.
struct Row {
  const char* name;
  const char* spec;
  bool stream;
};

// Arguments follow each built-in's own order: "h,l,c,14" passes three columns and then the length
// 14. A new row needs no other registration.
const Row kRows[] = {
    {"abs", "c", true},
    {"min", "c,o", true},
    {"max", "c,o", true},
    {"floor", "c", true},
    {"ceil", "c", true},
    {"round", "c", true},
    {"log", "c", true},
    {"log10", "c", true},
    {"exp", "c", true},
    {"sqrt", "c", true},
    {"pow", "c,2", true},
    {"sign", "c", true},
    {"try_or", "c,0", true},
    {"sum", "c,14", true},
    {"average", "c,14", true},
    {"stddev", "c,14", true},
    {"variance", "c,14", true},
    {"highest", "h,14", true},
    {"lowest", "l,14", true},
    {"change", "c,1", true},
    {"sma", "c,14", true},
    {"ema", "c,14", true},
    {"wma", "c,14", true},
    {"dema", "c,14", false},
    {"tema", "c,14", false},
    {"hma", "c,14", false},
    {"rsi", "c,14", true},
    {"cci", "c,20", false},
    {"williams_r", "h,l,c,14", false},
    {"roc", "c,12", false},
    {"mfi", "h,l,c,v,14", false},
    {"cmo", "c,14", false},
    {"stoch", "h,l,c,14,3,3", false},
    {"stoch_rsi", "c,14,14,3,3", false},
    {"atr", "h,l,c,14", true},
    {"bbands", "c,20,2", true},
    {"keltner", "h,l,c,20,10,2", false},
    {"donchian", "h,l,20", false},
    {"hist_vol", "c,20", false},
    {"vwap", "h,l,c,v", true},
    {"obv", "c,v", true},
    {"cmf", "h,l,c,v,20", false},
    {"rvol", "v,20", false},
    {"ad_line", "h,l,c,v", false},
    {"adx", "h,l,c,14", false},
    {"aroon", "h,l,14", false},
    {"dmi", "h,l,c,14", false},
    {"macd", "c,12,26,9", true},
    {"ppo", "c,12,26,9", false},
    {"crossover", "c,o", true},
    {"crossunder", "c,o", true},
    {"barssince", "b", true},
    {"since", "b,5", true},
};

using indicators::Line;
// Periods and multipliers repeat those of the same name in kRows, such as 20 for cci or 14, 3, 3
// for stoch, and must change together with them or the two figures stop being comparable.
// Returning a size gives results of different types one common signature.
const std::pair<const char*, std::function<std::size_t(const market::CandleSeries&)>> kLibrary[] = {
    {"sma", [](const auto& s) { return indicators::compute_sma(s, 14).size(); }},
    {"ema", [](const auto& s) { return indicators::compute_ema(s.close, 14).size(); }},
    {"wma", [](const auto& s) { return indicators::compute_wma(s.close, 14).size(); }},
    {"dema", [](const auto& s) { return indicators::compute_dema(s, 14).size(); }},
    {"tema", [](const auto& s) { return indicators::compute_tema(s, 14).size(); }},
    {"hma", [](const auto& s) { return indicators::compute_hma(s, 14).size(); }},
    {"rsi", [](const auto& s) { return indicators::compute_rsi(s, 14).size(); }},
    {"cci", [](const auto& s) { return indicators::compute_cci(s, 20).size(); }},
    {"williams_r", [](const auto& s) { return indicators::compute_williams_r(s, 14).size(); }},
    {"roc", [](const auto& s) { return indicators::compute_roc(s, 12).size(); }},
    {"mfi", [](const auto& s) { return indicators::compute_mfi(s, 14).size(); }},
    {"cmo", [](const auto& s) { return indicators::compute_cmo(s, 14).size(); }},
    {"stoch", [](const auto& s) { return indicators::compute_stochastic(s, 14, 3, 3).first.size(); }},
    {"stoch_rsi", [](const auto& s) { return indicators::compute_stoch_rsi(s, 14, 14, 3, 3).first.size(); }},
    {"atr", [](const auto& s) { return indicators::compute_atr(s, 14).size(); }},
    {"bbands", [](const auto& s) { return indicators::compute_bollinger(s, 20, 2.0f).middle.size(); }},
    {"keltner", [](const auto& s) { return indicators::compute_keltner(s, 20, 10, 2.0f).middle.size(); }},
    {"donchian", [](const auto& s) { return indicators::compute_donchian(s, 20).middle.size(); }},
    {"hist_vol", [](const auto& s) { return indicators::compute_hist_volatility(s, 20).size(); }},
    {"vwap", [](const auto& s) { return indicators::compute_vwap(s).size(); }},
    {"obv", [](const auto& s) { return indicators::compute_obv(s).size(); }},
    {"cmf", [](const auto& s) { return indicators::compute_cmf(s, 20).size(); }},
    {"rvol", [](const auto& s) { return indicators::compute_rvol(s, 20).size(); }},
    {"ad_line", [](const auto& s) { return indicators::compute_ad_line(s).size(); }},
    {"adx", [](const auto& s) { return indicators::compute_adx(s, 14).adx.size(); }},
    {"aroon", [](const auto& s) { return indicators::compute_aroon(s, 14).first.size(); }},
    {"macd", [](const auto& s) { return indicators::compute_macd(s, 12, 26, 9).macd.size(); }},
    {"ppo", [](const auto& s) { return indicators::compute_ppo(s, 12, 26, 9).macd.size(); }},
};

// The initialiser does the work: it runs before main, so the benchmarks are registered when the
// runner starts. It must stay below kRows and kLibrary, because objects in one source are
// initialised in the order they are defined and kLibrary holds std::function objects built at run
// time.
const int kRegistered = [] {
  // Freed series go back to the heap for reuse, as in a running program, instead of to the
  // system: otherwise every 4 MB result pays fresh page faults and those, not the
  // computation, decide the figures.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (const Row& r : kRows) {
    // The shared name tail allows a filter such as /sma$ to show the whole, stream and library
    // figures of one quantity together.
    benchmark::RegisterBenchmark((std::string("whole/") + r.name).c_str(), whole, r.name, r.spec)
        ->Unit(benchmark::kMillisecond);
    // Three fixed iterations already make 3,000,000 dispatches, so the runner does not search for
    // a count of its own.
    if (r.stream)
      benchmark::RegisterBenchmark((std::string("stream/") + r.name).c_str(), streaming, r.name, r.spec)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
  }
  // The init-capture copies the function into the registered benchmark, so it does not refer to
  // the loop's binding.
  for (const auto& [name, f] : kLibrary)
    benchmark::RegisterBenchmark((std::string("library/") + name).c_str(), [f = f](benchmark::State& st) {
      library(st, f);
    })->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
