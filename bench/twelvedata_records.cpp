// Decoding of the vendor's larger answers: a 5000-bar time series (the largest history
// page) and a batch of 120 quotes, both with figures written as strings.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <string>
#include <vector>

#include "korvane-core/feed/twelvedata/quote.h"
#include "korvane-core/feed/twelvedata/time_series.h"

namespace td = korvane::twelvedata;

namespace {

// Both answers are built as JSON text before timing starts, so the loops measure only the
// decoding, reported as bytes per second. The series goes through its own reader, the quotes
// through the general JSON reader into a vector. Bars differ in time, prices and volume, while
// quotes differ only in symbol and name.
std::string time_series_text(int bars) {
  std::string s =
      R"({"meta":{"symbol":"AAPL","interval":"1min","currency":"USD","exchange_timezone":"America/New_York",)"
      R"("exchange":"NASDAQ","mic_code":"XNGS","type":"Common Stock"},"values":[)";
  for (int i = 0; i < bars; ++i) {
    if (i) s += ',';
    // Doubled braces come out as single ones, since fmt reads a lone brace as a placeholder. Bar
    // 61 gets 01:01, open 180.61 and volume 10061. The hour wraps at 24 under a fixed date, so bar
    // 1440 repeats the 00:00 of bar 0.
    s += fmt::format(R"({{"datetime":"2024-01-05 {:02}:{:02}:00","open":"{:.5f}","high":"{:.5f}","low":"{:.5f}",)"
                     R"("close":"{:.5f}","volume":"{}"}})",
                     (i / 60) % 24, i % 60, 180.0 + i * 0.01, 180.5 + i * 0.01, 179.5 + i * 0.01, 180.1 + i * 0.01,
                     10000 + i);
  }
  s += R"(],"status":"ok"})";
  return s;
}

std::string quotes_text(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    // The comma goes before each element but the first, so the list has no trailing comma and n =
    // 0 gives a valid empty array.
    if (i) s += ',';
    // The timestamp and the market flag are bare JSON values, unlike the quoted figures, so the
    // decoder meets both forms.
    s += fmt::format(
        R"({{"symbol":"S{}","name":"Company {}","exchange":"NYSE","mic_code":"XNYS","currency":"USD",)"
        R"("datetime":"2024-01-05","timestamp":1704465000,"open":"181.99","high":"182.76","low":"180.17",)"
        R"("close":"181.18","volume":"62303300","previous_close":"181.91","change":"-0.73","percent_change":"-0.40",)"
        R"("average_volume":"56000000","is_market_open":false,"fifty_two_week":{{"low":"124.17","high":"199.62",)"
        R"("low_change":"57.01","high_change":"-18.44","low_change_percent":"45.9","high_change_percent":"-9.2",)"
        R"("range":"124.17 - 199.62"}}}})",
        i, i);
  }
  return s + "]";
}

void BM_TimeSeries5000(benchmark::State& state) {
  const std::string text = time_series_text(5000);
  for (auto _ : state) {
    auto ts = td::read_time_series(text);
    benchmark::DoNotOptimize(ts);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TimeSeries5000);

void BM_BatchQuotes120(benchmark::State& state) {
  const std::string text = quotes_text(120);
  for (auto _ : state) {
    auto q = korvane::kit::read_json_text<std::vector<td::Quote>>(text);
    benchmark::DoNotOptimize(q);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BatchQuotes120);

}  // namespace

BENCHMARK_MAIN();
