// The simdjson peers of the state file: a document parse of the same bytes (padded once, the
// parser reused), and the minified write of that document, in a source of its own built for this
// processor.
#include <benchmark/benchmark.h>

#include "peers/simdjson_kernel.h"
#include "peers/state_snapshot_text.h"

namespace {

const bool kernels_named = simdjson_peer::name_kernels();

void BM_ParseTextSimdjsonPeer(benchmark::State& state) {
  const std::string& text = state_bench::state_text();
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc)) state.SkipWithError("parse");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTextSimdjsonPeer)->Unit(benchmark::kMillisecond);

// The document parsed once outside the timed region, written back to minified text each time.
void BM_WriteTextSimdjsonPeer(benchmark::State& state) {
  const std::string& text = state_bench::state_text();
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (parser.parse(padded).get(doc)) state.SkipWithError("parse");
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = simdjson::minify(doc);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteTextSimdjsonPeer)->Unit(benchmark::kMillisecond);

}  // namespace
