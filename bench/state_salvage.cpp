// A damaged stored record read at start: the strict read that refuses it beside the salvage that
// keeps its unreadable part aside and applies the rest, over records up to the state file's cap
// (256 MB). Both start from the text, so their bytes per second compare.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace {

using namespace korvane;

// The terminal's heap thresholds by its first frame (as bench/state_snapshot.cpp holds them): a
// fresh process would map and unmap each copy of a large list.
const bool kHeapAsInTheTerminal = [] {
  mallopt(M_MMAP_THRESHOLD, 11 << 20);
  mallopt(M_TRIM_THRESHOLD, 22 << 20);
  return true;
}();

// `text` with the first `"key": ` value replaced by a list of `entry(i)` filling it to about
// `bytes`, ending in `last`. Past 4 M entries (16 MB of the theme's) each entry takes a line of
// its own indented as far as it needs, as a pretty writer would lay it out: the trees of larger
// records would not fit the machine's memory, while their text still reaches the cap.
template <class Entry>
std::string with_long_list(std::string text, std::string_view key, std::size_t bytes, Entry&& entry,
                           std::string_view last) {
  constexpr std::size_t kMostEntries = 4u << 20;
  const std::string at = "\"" + std::string(key) + "\": ";
  const std::size_t begin = text.find(at) + at.size();
  const std::size_t end = text.find(']', begin) + 1;
  const std::size_t line = bytes / kMostEntries;
  std::string list = "[";
  list.reserve(bytes);
  for (unsigned i = 0; list.size() + text.size() < bytes; ++i) {
    std::string e = entry(i);
    if (line > e.size() + 2) list.append("\n").append(line - e.size() - 2, ' ');
    (list += e) += ',';
  }
  (list += last) += ']';
  return text.replace(begin, end - begin, list);
}

// The default theme with one colour of as many numbers as the size takes.
const std::string& damaged_theme(std::size_t bytes) {
  static std::map<std::size_t, std::string> texts;
  auto& t = texts[bytes];
  if (t.empty()) {
    std::string out;
    ui::write_persisted_theme_pretty(out, ui::persisted_theme_from_theme(ui::default_theme()));
    t = with_long_list(
        std::move(out), "accent", bytes, [](unsigned i) { return std::to_string(i % 256); }, "255");
  }
  return t;
}

// A chart of a long list of custom time frames, the last a later build's.
const std::string& damaged_chart(std::size_t bytes) {
  static std::map<std::size_t, std::string> texts;
  auto& t = texts[bytes];
  if (t.empty()) {
    state::PersistedChartState chart;
    chart.symbol = "BTCUSDT";
    chart.sweep_show = true;
    std::string out;
    (void)state::write_persisted_chart_state_text(out, chart, 0);
    t = with_long_list(
        std::move(out), "custom_timeframes", bytes,
        [](unsigned i) { return "{\"CustomMinutes\":" + std::to_string(i % 10000 + 1) + "}"; }, "\"M7\"");
  }
  return t;
}

std::size_t size_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) << 20; }

// Each run reads the text with `read`; `as_expected` checks what it gave.
template <class Read, class Check>
void read_text(benchmark::State& state, const std::string& text, Read&& read, Check&& as_expected) {
  for (auto _ : state) {
    auto r = read(text);
    if (!as_expected(r)) state.SkipWithError("the read gave another result");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One kept part: the damaged member (the theme), the damaged entry (the chart).
template <class R>
bool keeps_one_part(const R& r) {
  return r && r->kept && r->kept->size() == 1;
}

void BM_ThemeStrictRead(benchmark::State& state) {
  read_text(state, damaged_theme(size_of(state)), ui::read_persisted_theme, [](const auto& r) { return !r; });
}

void BM_ThemeSalvage(benchmark::State& state) {
  read_text(state, damaged_theme(size_of(state)), ui::read_stored_theme,
            [](const auto& r) { return keeps_one_part(r); });
}

void BM_ChartStrictRead(benchmark::State& state) {
  read_text(
      state, damaged_chart(size_of(state)),
      [](const std::string& text) {
        auto v = kit::parse_json(text);
        return v && state::persisted_chart_state_from_value(*v, kit::JsonSource::Text).has_value();
      },
      [](bool read) { return !read; });
}

// As a start reads a chart: the strict read first, the salvage where it fails.
void BM_ChartSalvage(benchmark::State& state) {
  read_text(
      state, damaged_chart(size_of(state)),
      [](const std::string& text) {
        auto v = kit::parse_json(text);
        std::optional<state::PersistedChartState> r;
        if (v && !state::persisted_chart_state_from_value(*v, kit::JsonSource::Text))
          r = state::salvage_chart_state(*v, kit::JsonSource::Text);
        return r;
      },
      [](const auto& r) { return keeps_one_part(r); });
}

// A chart of `n` drawings that each carry a later build's member, in its drawings list and in the
// shown symbol's copy of it, as the map of stored charts a start reads.
const std::string& chart_of_later_drawings(std::size_t n) {
  static std::map<std::size_t, std::string> texts;
  auto& t = texts[n];
  if (!t.empty()) return t;
  state::PersistedChartState chart;
  chart.symbol = "BTCUSDT";
  chart.sweep_show = true;
  std::string out;
  (void)state::write_persisted_chart_state_text(out, chart, 0);
  kit::JsonValue v = std::move(*kit::parse_json(out)).to_tree();
  kit::JsonValue shapes = kit::JsonValue::array();
  shapes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zx", i + 1);
    const std::string price = std::to_string(100 + i % 50);
    shapes.push(
        std::move(*kit::parse_json(
                      std::string(R"({"TrendLine":{"id":")") + id + R"(","p1":{"candle_idx":10.5,"price":)" + price +
                      R"(},"p2":{"candle_idx":11.5,"price":101.25},"style":{"color":[0.4,0.7,1.0,1.0],)" +
                      R"("width":1.5,"dash":"Dotted","show_label":false},"from_a_later_build":{"x":[1,2]}}})"))
            .to_tree());
  }
  kit::JsonValue copy = kit::JsonValue::object();
  copy.set("shapes", shapes);
  kit::JsonValue store = kit::JsonValue::object();
  store.set("BTCUSDT", std::move(copy));
  v.set("drawings", std::move(shapes));
  v.set("drawings_per_symbol", std::move(store));
  kit::JsonValue charts = kit::JsonValue::object();
  charts.set("1", std::move(v));
  return t = kit::to_json_text(charts);
}

// A start and a save of that chart: its read (each later member kept), its drawings' kept parts
// split off as its window holds them and put back for the save, and the save's text. Linear in
// the drawings.
void BM_ChartLaterMembersStartAndSave(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string& text = chart_of_later_drawings(n);
  for (auto _ : state) {
    auto v = kit::parse_json(text);
    if (!v) {
      state.SkipWithError("the text did not parse");
      break;
    }
    auto charts = state::read_chart_state_map(*v, kit::JsonSource::Text);
    if (!charts || charts->entries.size() != 1) {
      state.SkipWithError("the chart did not read");
      break;
    }
    state::PersistedChartState& chart = charts->entries.begin()->second;
    if (!chart.kept || chart.kept->size() != 2 * n) state.SkipWithError("a later member was not kept");
    auto split = state::split_kept_drawings(chart.kept, chart.symbol);
    chart.kept = state::kept_for_save(split.rest, split.drawings.get(), chart.symbol);
    std::string out;
    if (!state::write_persisted_chart_state_text(out, chart, 0) || out.find("from_a_later_build") == out.npos)
      state.SkipWithError("the save lost the later members");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.SetComplexityN(static_cast<int64_t>(n));
}

// Sizes in MB, up to the state file's cap.
void sizes(benchmark::internal::Benchmark* b) {
  static_assert(state::kMaxStateFileBytes == 256u << 20);
  for (int mb : {1, 16, 256}) b->Arg(mb);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ThemeStrictRead)->Apply(sizes);
BENCHMARK(BM_ThemeSalvage)->Apply(sizes);
BENCHMARK(BM_ChartStrictRead)->Apply(sizes);
BENCHMARK(BM_ChartSalvage)->Apply(sizes);
BENCHMARK(BM_ChartLaterMembersStartAndSave)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
