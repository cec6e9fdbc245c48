// Order-book level updates on a 1,000-level book, and the top-64 snapshot.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "korvane-core/market/order_book.h"

using namespace korvane::market;

namespace {

OrderBook make_book(int levels) {
  std::vector<BookLevel> bids, asks;
  for (int i = 0; i < levels; ++i) {
    bids.push_back({10000.0 - 0.01 * (i + 1), 1.0 + i % 5});
    asks.push_back({10000.0 + 0.01 * (i + 1), 1.0 + i % 7});
  }
  OrderBook b;
  order_book_replace(b, bids, asks, 1);
  return b;
}

struct Update {
  int side;
  double price;
  double size;
};

void BM_ApplyLevelUpdates(benchmark::State& state) {
  OrderBook book = make_book(1000);
  std::mt19937 rng(7);
  // Depth-stream shape: mostly size changes near the touch, some removes and re-inserts.
  std::geometric_distribution<int> depth(0.02);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<Update> updates(1 << 16);
  for (auto& u : updates) {
    u.side = kind(rng) & 1;
    int d = std::min(depth(rng), 999) + 1;
    u.price = u.side == 0 ? 10000.0 - 0.01 * d : 10000.0 + 0.01 * d;
    u.size = kind(rng) == 0 ? 0.0 : 0.5 + kind(rng);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const Update& u = updates[i++ & (updates.size() - 1)];
    order_book_apply_level(book, u.side, u.price, u.size);
  }
  benchmark::DoNotOptimize(book.bid_total);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyLevelUpdates);

void BM_TopLevels64(benchmark::State& state) {
  OrderBook book = make_book(1000);
  for (auto _ : state) {
    auto v = order_book_top_levels(book, 64);
    benchmark::DoNotOptimize(v.bids.data());
  }
}
BENCHMARK(BM_TopLevels64);

// The same into a view kept across calls, as a panel keeps its view from frame to frame.
void BM_TopLevels64Into(benchmark::State& state) {
  OrderBook book = make_book(1000);
  BookView v;
  for (auto _ : state) {
    order_book_top_levels_into(v, book, 64);
    benchmark::DoNotOptimize(v.bids.data());
  }
}
BENCHMARK(BM_TopLevels64Into);

}  // namespace

BENCHMARK_MAIN();
