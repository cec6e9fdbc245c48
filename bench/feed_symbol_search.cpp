// One keystroke of the chart's symbol search: ranking 20,000 instruments for a query.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "korvane-core/feed/instrument_catalog.h"

namespace {

using namespace korvane;

// Venue, quote and flag cycle with different periods: i = 7 gives C7ETH on venue 2 with the flag
// false.
feed::CatalogIndex twenty_thousand() {
  std::vector<feed::CatalogEntry> list;
  const char* quotes[] = {"USDT", "USDC", "BTC", "ETH"};
  for (int i = 0; i < 20000; ++i) {
    const std::string base = "C" + std::to_string(i);
    const std::string quote = quotes[i % 4];
    list.push_back(feed::catalog_entry(static_cast<feed::CatalogVenue>(i % 5),
                                       market::VenueSymbol{base + quote, base, quote, i % 3 == 0}));
  }
  return feed::build_catalog_index(std::move(list));
}

void BM_RankCatalogMatches(benchmark::State& state, const char* query) {
  // Static, so the first call builds the index outside the timed loop and all three queries share
  // it.
  static const feed::CatalogIndex index = twenty_thousand();
  for (auto _ : state) benchmark::DoNotOptimize(feed::rank_catalog_matches(index, query, 5000));
}
// Ignoring case, 11,111 of the 20,000 bases start with C1: 1, 10 to 19, 100 to 199, 1000 to 1999
// and 10000 to 19999.
BENCHMARK_CAPTURE(BM_RankCatalogMatches, short_query, "c1");
BENCHMARK_CAPTURE(BM_RankCatalogMatches, exact_query, "c1234usdt");
BENCHMARK_CAPTURE(BM_RankCatalogMatches, no_match, "zzz");

}  // namespace

BENCHMARK_MAIN();
