// Price ticks against a paper account holding 1,000 working orders on 50 symbols, one
// open position per symbol. Nothing triggers, so every tick pays the full scan.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "korvane-core/trading/sim/account.h"

namespace {

using namespace korvane::trading;

// The book is filled once, then the timed loop only sends ticks, taking the symbols in turn.
// Prices stay within 0.5 of the opening 100, while orders wait at 50 or 200 or trail by a fifth.
// An order that triggered would change the work of later ticks, so the orders still working are
// counted after the loop.
constexpr int kSymbols = 50;
constexpr int kOrders = 1000;

struct Book {
  SimAccount account = new_sim_account(1e12);
  std::vector<std::string> symbols;

  Book() {
    for (int s = 0; s < kSymbols; ++s) {
      symbols.push_back("SYM" + std::to_string(s) + "USDT");
      // Gives the symbol a price before its first order goes in.
      on_price_tick(account, symbols.back(), 100.0);
      SimOrder open = new_order(symbols.back(), Side::Buy, 1.0);
      (void)submit_order(account, open);
    }
    for (int i = 0; i < kOrders; ++i) {
      // Both 5 and 2 divide 50, so a symbol's 20 orders share one type and side: symbol 7 gets
      // orders 7, 57, 107 and so on, all StopLimit buys.
      const std::string& sym = symbols[static_cast<std::size_t>(i % kSymbols)];
      SimOrder o = new_order(sym, i % 2 ? Side::Buy : Side::Sell, 1.0);
      switch (i % 5) {
        case 0:
          o.order_type = OrderType::Limit;
          o.price = i % 2 ? 50.0 : 200.0;
          break;
        case 1:
          o.order_type = OrderType::Stop;
          o.stop_price = i % 2 ? 200.0 : 50.0;
          break;
        case 2:
          o.order_type = OrderType::StopLimit;
          o.stop_price = i % 2 ? 200.0 : 50.0;
          o.price = o.stop_price;
          break;
        case 3:
          o.order_type = OrderType::TakeProfit;
          o.stop_price = i % 2 ? 50.0 : 200.0;
          break;
        case 4:
          o.order_type = OrderType::TrailingStop;
          o.trail_fraction = 0.2;
          break;
      }
      (void)submit_order(account, std::move(o));
    }
  }
};

void BM_PriceTicks(benchmark::State& state) {
  Book book;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& sym = book.symbols[i % kSymbols];
    // Ticks 0 to 49 send 99.5 and 50 to 99 send 100.5, so a symbol's price changes at each visit.
    on_price_tick(book.account, sym, (i / kSymbols) % 2 ? 100.5 : 99.5);
    ++i;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  std::size_t working = 0;
  for (const SimOrder& o : book.account.orders) working += o.working() ? 1 : 0;
  state.counters["working_orders"] = static_cast<double>(working);
}
BENCHMARK(BM_PriceTicks);

}  // namespace

BENCHMARK_MAIN();
