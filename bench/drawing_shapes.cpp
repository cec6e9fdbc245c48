// Drawing fingerprint (every painted frame), compact text and reading a stored list.
#include <benchmark/benchmark.h>

#include "korvane-app/drawing/fib.h"
#include "korvane-app/drawing/shape_reader.h"
#include "korvane-app/drawing/shape_text.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-core/kit/json_writer.h"

namespace {

using namespace korvane::drawing;

// A busy chart: lines, Fibonacci tools, boxes, notes and freehand strokes.
std::vector<Shape> chart_drawings(std::size_t n) {
  // The five kinds take turns, so 100 drawings hold 20 of each, and their positions follow from
  // the index alone.
  std::vector<Shape> out;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    const float p = 100.0f + static_cast<float>(i) * 0.37f;
    switch (i % 5) {
      case 0:
        out.push_back(TrendLine{ShapeId::v4(), {x, p}, {x + 20.5, p * 1.01f}, {}});
        break;
      case 1:
        out.push_back(FibRetracement{ShapeId::v4(), {x, p}, {x + 9.0, p + 4.2f}, default_fib_levels(), {}});
        break;
      case 2:
        out.push_back(
            Rectangle{ShapeId::v4(), {x, p}, {x + 3.0, p - 2.5f}, {{}, ColorRgba{0.2f, 0.4f, 0.6f, 1.0f}, 0.25f}});
        break;
      case 3:
        // The quotes and the dash make the writer handle escapes and non-ASCII text.
        out.push_back(Note{ShapeId::v4(), {x, p}, "Earnings \"beat\" \u2014 watch gap", {}});
        break;
      default: {
        Brush b{ShapeId::v4(), {}, {}};
        // 40 points a quarter apart span 9.75 in x, while the price climbs in steps of 0.1 to 0.6
        // and drops back every seventh point. Strokes are thus much longer than the other shapes.
        for (int k = 0; k < 40; ++k) b.points.push_back({x + k * 0.25, p + static_cast<float>(k % 7) * 0.1f});
        out.push_back(std::move(b));
      }
    }
  }
  return out;
}

void BM_Fingerprint(benchmark::State& state) {
  const auto shapes = chart_drawings(static_cast<std::size_t>(state.range(0)));
  std::string text;
  // Written once outside the timed loop, only to know how many bytes the drawings come to.
  for (const Shape& s : shapes) serialize_shape_to_vec(s, text);
  for (auto _ : state) {
    // A new hasher for each pass, so the fingerprint covers the list exactly once.
    korvane::kit::SipHasher13 hasher;
    SipHashSink sink(hasher);
    for (const Shape& s : shapes) (void)serialize_shape(s, sink);
    benchmark::DoNotOptimize(hasher.finish());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Fingerprint)->Arg(100)->Arg(1000);

void BM_TextToBuffer(benchmark::State& state) {
  const auto shapes = chart_drawings(static_cast<std::size_t>(state.range(0)));
  std::string text;
  for (auto _ : state) {
    // serialize_shape_to_vec appends, so without this the text would grow with each pass. It also
    // leaves the length of a single pass in text for the byte count below.
    text.clear();
    for (const Shape& s : shapes) serialize_shape_to_vec(s, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextToBuffer)->Arg(1000);

void BM_ReadShapeList(benchmark::State& state) {
  const auto shapes = chart_drawings(static_cast<std::size_t>(state.range(0)));
  const auto tree = *drawings_to_value(shapes);
  // The timed loop reads the ready tree, so parsing is not measured; this text only supplies the
  // size for the byte rate.
  const std::string text = korvane::kit::to_json_text(tree);
  for (auto _ : state) {
    auto read = read_shape_list(tree);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadShapeList)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
