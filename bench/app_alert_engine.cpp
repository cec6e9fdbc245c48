// Local evaluation of 1,000 price alerts over 100 symbols: one tick is one new price of one
// symbol, as the price pass feeds them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "korvane-app/alerts/alert_engine.h"

namespace {

using namespace korvane;

alerts::AlertStore make_alert_book() {
  alerts::AlertStore store;
  for (int s = 0; s < 100; ++s)
    for (int k = 0; k < 10; ++k) {
      const std::string sym = "SYM" + std::to_string(s) + "USDT";
      // Levels spread around 100 so some fire; re-arming keeps them live.
      alerts::AlertRecord a =
          k % 2 ? alerts::price_alert_above(sym, 95 + k, "a") : alerts::price_alert_below(sym, 95 + k, "b");
      a.auto_reset = true;
      store.alerts.push_back(std::move(a));
    }
  return store;
}

void BM_PriceAlertTicks(benchmark::State& state) {
  alerts::AlertStore store = make_alert_book();
  std::vector<std::string> symbols;
  for (int s = 0; s < 100; ++s) symbols.push_back("SYM" + std::to_string(s) + "USDT");
  const alerts::PriceAlertIndex index(store.alerts);
  std::size_t i = 0;
  std::int64_t now = 1'700'000'000'000;
  for (auto _ : state) {
    const double price = 90.0 + static_cast<double>((i * 7919) % 2000) / 100.0;  // 90..110
    alerts::evaluate_price_alerts(store, index, symbols[i % 100], price, ++now);
    ++i;
    // Keep the fire list from growing without bound.
    if (store.recent_triggers.size() > 100'000) store.recent_triggers.clear();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PriceAlertTicks);

}  // namespace

BENCHMARK_MAIN();
