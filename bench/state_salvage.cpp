// A damaged stored record read at start: the strict read that refuses it beside the salvage that
// keeps its unreadable part aside and applies the rest, over records up to the state file's cap
// (256 MB). Both start from the text, so their bytes per second compare.
#include <benchmark/benchmark.h>

#include <malloc.h>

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

}  // namespace

BENCHMARK_MAIN();
