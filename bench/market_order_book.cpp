// Order-book level updates on a 1,000-level book, the top-64 snapshot and the load of a whole
// snapshot, beside a flat sorted array (binary search for updates, a plain copy for loads) as the peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "korvane-core/market/order_book.h"

using namespace korvane::market;

namespace {

// Distance from 10,000 of the level `depth` steps from it: on the 0.01 grid, or off it by a few
// thousandths that vary level to level (a step cannot be inferred; the sides stay sorted arrays).
double offset(int depth, bool off_grid) { return 0.01 * depth + (off_grid ? 0.00137911 * (depth % 7) : 0.0); }

// A gapped book leaves out every bid level whose depth is a multiple of 6 and every ask level
// whose depth is a multiple of 9 below depth 61: its top 64 are 11 bid and 7 ask runs.
bool in_gap(int depth, bool bid) { return depth <= 60 && depth % (bid ? 6 : 9) == 0; }

OrderBook make_book(int levels, bool off_grid = false, bool gapped = false) {
  std::vector<BookLevel> bids, asks;
  for (int i = 0; i < levels; ++i) {
    if (!gapped || !in_gap(i + 1, true)) bids.push_back({10000.0 - offset(i + 1, off_grid), 1.0 + i % 5});
    if (!gapped || !in_gap(i + 1, false)) asks.push_back({10000.0 + offset(i + 1, off_grid), 1.0 + i % 7});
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

std::vector<Update> depth_updates(bool off_grid = false) {
  std::mt19937 rng(7);
  // Depth-stream shape: mostly size changes near the touch, some removes and re-inserts.
  std::geometric_distribution<int> depth(0.02);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<Update> updates(1 << 16);
  for (auto& u : updates) {
    u.side = kind(rng) & 1;
    int d = std::min(depth(rng), 999) + 1;
    u.price = u.side == 0 ? 10000.0 - offset(d, off_grid) : 10000.0 + offset(d, off_grid);
    u.size = kind(rng) == 0 ? 0.0 : 0.5 + kind(rng);
  }
  return updates;
}

// Argument 1: prices off the grid.
void BM_ApplyLevelUpdates(benchmark::State& state) {
  const bool off_grid = state.range(0) != 0;
  OrderBook book = make_book(1000, off_grid);
  const std::vector<Update> updates = depth_updates(off_grid);
  if (book.bids.is_ladder() == off_grid) state.SkipWithError("the book is not in the form the case is about");
  std::size_t i = 0;
  for (auto _ : state) {
    const Update& u = updates[i++ & (updates.size() - 1)];
    order_book_apply_level(book, u.side, u.price, u.size);
  }
  benchmark::DoNotOptimize(book.bid_total);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyLevelUpdates)->Arg(0)->Arg(1);

// The peer: one side as prices and sizes in two sorted arrays, best at the back, found by binary
// search; the view is the top n copied best first with running sums, into kept lists.
struct SortedArraySide {
  bool bids;
  std::vector<double> prices, sizes;
  bool worse(double a, double b) const { return bids ? a < b : a > b; }
  void apply(double price, double size) {
    auto it = std::lower_bound(prices.begin(), prices.end(), price, [&](double a, double b) { return worse(a, b); });
    const auto i = it - prices.begin();
    const bool found = it != prices.end() && *it == price;
    if (size == 0) {
      if (found) {
        prices.erase(it);
        sizes.erase(sizes.begin() + i);
      }
    } else if (found) {
      sizes[static_cast<std::size_t>(i)] = size;
    } else {
      prices.insert(it, price);
      sizes.insert(sizes.begin() + i, size);
    }
  }
  void top(std::size_t n, std::vector<BookLevel>& out, std::vector<double>& cum) const {
    const std::size_t m = std::min(n, prices.size());
    out.resize(m);
    cum.resize(m);
    double run = 0;
    for (std::size_t k = 0; k < m; ++k) {
      const std::size_t j = prices.size() - 1 - k;
      out[k] = {prices[j], sizes[j]};
      run += sizes[j];
      cum[k] = run;
    }
  }
};

struct SortedArrayBook {
  SortedArraySide sides[2]{{true, {}, {}}, {false, {}, {}}};
  explicit SortedArrayBook(bool off_grid = false, bool gapped = false) {
    for (int i = 1000; i >= 1; --i) {
      if (!gapped || !in_gap(i, true)) {
        sides[0].prices.push_back(10000.0 - offset(i, off_grid));
        sides[0].sizes.push_back(1.0 + (i - 1) % 5);
      }
      if (!gapped || !in_gap(i, false)) {
        sides[1].prices.push_back(10000.0 + offset(i, off_grid));
        sides[1].sizes.push_back(1.0 + (i - 1) % 7);
      }
    }
  }
};

void BM_ApplyLevelUpdatesSortedArrayPeer(benchmark::State& state) {
  const bool off_grid = state.range(0) != 0;
  SortedArrayBook book(off_grid);
  const std::vector<Update> updates = depth_updates(off_grid);
  std::size_t i = 0;
  for (auto _ : state) {
    const Update& u = updates[i++ & (updates.size() - 1)];
    book.sides[u.side].apply(u.price, u.size);
  }
  benchmark::DoNotOptimize(book.sides[0].sizes.data());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyLevelUpdatesSortedArrayPeer)->Arg(0)->Arg(1);

// Argument 1: the gapped book.
void BM_TopLevels64SortedArrayPeer(benchmark::State& state) {
  SortedArrayBook book(false, state.range(0) != 0);
  std::vector<BookLevel> bids, asks;
  std::vector<double> bid_cum, ask_cum;
  for (auto _ : state) {
    book.sides[0].top(64, bids, bid_cum);
    book.sides[1].top(64, asks, ask_cum);
    benchmark::DoNotOptimize(bids.data());
    benchmark::DoNotOptimize(asks.data());
  }
}
BENCHMARK(BM_TopLevels64SortedArrayPeer)->Arg(0)->Arg(1);

void BM_TopLevels64(benchmark::State& state) {
  OrderBook book = make_book(1000);
  for (auto _ : state) {
    auto v = order_book_top_levels(book, 64);
    benchmark::DoNotOptimize(v.bids.data());
  }
}
BENCHMARK(BM_TopLevels64);

// The same into a view kept across calls, as a panel keeps its view from frame to frame. The book
// does not change here, so the kept view is only checked against it: views of a changing book
// are measured below. Argument 1: the gapped book.
void BM_TopLevels64Into(benchmark::State& state) {
  const bool gapped = state.range(0) != 0;
  OrderBook book = make_book(1000, false, gapped);
  if (!book.bids.is_ladder() || !book.asks.is_ladder()) state.SkipWithError("the book is not a ladder");
  BookView v;
  order_book_top_levels_into(v, book, 64);
  SortedArrayBook peer(false, gapped);
  std::vector<BookLevel> bids, asks;
  std::vector<double> bid_cum, ask_cum;
  peer.sides[0].top(64, bids, bid_cum);
  peer.sides[1].top(64, asks, ask_cum);
  auto same = [](const auto& a, const auto& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
  if (!same(v.bids, bids) || !same(v.asks, asks) || !same(v.bid_cumulative, bid_cum) ||
      !same(v.ask_cumulative, ask_cum))
    state.SkipWithError("the view is not the peer's");
  for (auto _ : state) {
    order_book_top_levels_into(v, book, 64);
    benchmark::DoNotOptimize(v.bids.data());
  }
}
BENCHMARK(BM_TopLevels64Into)->Arg(0)->Arg(1);

// The views of a live book: level updates near the touch between views, a few each (sizes that
// change, levels that go and come back, so the gaps stay), as the depth stream brings them between
// frames. Both books take the same updates.
constexpr int kUpdatesPerView = 2;

std::vector<Update> touch_updates(bool gapped) {
  std::mt19937 rng(3);
  std::geometric_distribution<int> depth(0.08);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<Update> updates;
  while (updates.size() < (1 << 12)) {
    const int side = kind(rng) & 1;
    const int d = std::min(depth(rng), 59) + 1;
    if (gapped && in_gap(d, side == 0)) continue;
    const double price = side == 0 ? 10000.0 - offset(d, false) : 10000.0 + offset(d, false);
    if (kind(rng) < 2) updates.push_back({side, price, 0.0});  // gone, back at the next update
    updates.push_back({side, price, 0.5 + kind(rng)});
  }
  updates.resize(1 << 12);
  return updates;
}

// Returns how many updates went in.
template <class Apply, class View>
std::size_t views_after_updates(benchmark::State& state, const std::vector<Update>& updates, Apply apply, View view) {
  const bool views = state.range(1) != 0;
  std::size_t i = 0;
  for (auto _ : state) {
    for (int k = 0; k < kUpdatesPerView; ++k) apply(updates[i++ & (updates.size() - 1)]);
    if (views) view();
  }
  state.SetItemsProcessed(state.iterations());
  return i;
}

// Argument 0: 1 for the gapped book; argument 1: 0 for the updates alone, without the views.
void BM_TopLevels64SortedArrayPeerAfterUpdates(benchmark::State& state) {
  SortedArrayBook book(false, state.range(0) != 0);
  std::vector<BookLevel> bids, asks;
  std::vector<double> bid_cum, ask_cum;
  views_after_updates(
      state, touch_updates(state.range(0) != 0), [&](const Update& u) { book.sides[u.side].apply(u.price, u.size); },
      [&] {
        book.sides[0].top(64, bids, bid_cum);
        book.sides[1].top(64, asks, ask_cum);
        benchmark::DoNotOptimize(bids.data());
        benchmark::DoNotOptimize(asks.data());
      });
}
BENCHMARK(BM_TopLevels64SortedArrayPeerAfterUpdates)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});

void BM_TopLevels64IntoAfterUpdates(benchmark::State& state) {
  const bool gapped = state.range(0) != 0;
  OrderBook book = make_book(1000, false, gapped);
  if (!book.bids.is_ladder() || !book.asks.is_ladder()) state.SkipWithError("the book is not a ladder");
  const std::vector<Update> updates = touch_updates(gapped);
  BookView v;
  order_book_top_levels_into(v, book, 64);
  const std::size_t applied = views_after_updates(
      state, updates, [&](const Update& u) { order_book_apply_level(book, u.side, u.price, u.size); },
      [&] {
        order_book_top_levels_into(v, book, 64);
        benchmark::DoNotOptimize(v.bids.data());
      });
  // The peer takes the same updates afterwards, so the check costs the timed loop nothing.
  SortedArrayBook peer(false, gapped);
  for (std::size_t i = 0; i < applied; ++i) {
    const Update& u = updates[i & (updates.size() - 1)];
    peer.sides[u.side].apply(u.price, u.size);
  }
  std::vector<BookLevel> bids, asks;
  std::vector<double> bid_cum, ask_cum;
  peer.sides[0].top(64, bids, bid_cum);
  peer.sides[1].top(64, asks, ask_cum);
  order_book_top_levels_into(v, book, 64);
  auto same = [](const auto& a, const auto& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
  if (!same(v.bids, bids) || !same(v.asks, asks) || !same(v.bid_cumulative, bid_cum) ||
      !same(v.ask_cumulative, ask_cum))
    state.SkipWithError("the view is not the peer's");
}
BENCHMARK(BM_TopLevels64IntoAfterUpdates)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});

// A snapshot as an exchange sends it: both sides best first, `levels` each (argument 0), on the
// 0.01 grid or off it (argument 1).
struct SnapshotLevels {
  std::vector<BookLevel> bids, asks;
  SnapshotLevels(int levels, bool off_grid) {
    for (int i = 0; i < levels; ++i) {
      bids.push_back({10000.0 - offset(i + 1, off_grid), 1.0 + i % 5});
      asks.push_back({10000.0 + offset(i + 1, off_grid), 1.0 + i % 7});
    }
  }
};

void per_level(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
  state.counters["ns_per_level"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2.0 * static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each snapshot replaces the same book, as a stream's resync does.
void BM_SnapshotLoad(benchmark::State& state) {
  const SnapshotLevels snap(static_cast<int>(state.range(0)), state.range(1) != 0);
  OrderBook book;
  std::uint64_t id = 0;
  for (auto _ : state) {
    order_book_replace(book, snap.bids, snap.asks, ++id);
    benchmark::DoNotOptimize(&book);
  }
  per_level(state);
}

// The peer: each side copied into a flat array kept across loads (sizes > 0 only), with its total.
void BM_SnapshotLoadSortedArrayPeer(benchmark::State& state) {
  const SnapshotLevels snap(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::vector<BookLevel> sides[2];
  double totals[2] = {0, 0};
  for (auto _ : state) {
    const std::vector<BookLevel>* in[2] = {&snap.bids, &snap.asks};
    for (int k = 0; k < 2; ++k) {
      sides[k].clear();
      double t = 0;
      for (const auto& l : *in[k]) {
        if (!(l.size > 0)) continue;
        sides[k].push_back(l);
        t += l.size;
      }
      totals[k] = t;
    }
    benchmark::DoNotOptimize(sides[0].data());
    benchmark::DoNotOptimize(sides[1].data());
    benchmark::DoNotOptimize(totals);
  }
  per_level(state);
}

#define SNAPSHOT_SIZES Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({1000, 1})->Args({100000, 1})
BENCHMARK(BM_SnapshotLoad)->SNAPSHOT_SIZES;
BENCHMARK(BM_SnapshotLoadSortedArrayPeer)->SNAPSHOT_SIZES;
#undef SNAPSHOT_SIZES

}  // namespace

BENCHMARK_MAIN();
