#include "korvane-core/market/order_book.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/market/heatmap.h"

namespace korvane::market {
namespace {

TEST(OrderBook, ApplyLevelKeepsTotals) {
  OrderBook book;
  order_book_apply_level(book, 0, 100, 0);  // remove of an absent price: nothing
  EXPECT_TRUE(book.bids.empty());
  order_book_apply_level(book, 0, 100, 2);
  order_book_apply_level(book, 0, 99, 1);
  order_book_apply_level(book, 0, 100, 5);
  EXPECT_EQ(book.bid_total, 6);
  order_book_apply_level(book, 0, 99, 0);
  EXPECT_EQ(book.bid_total, 5);
  EXPECT_EQ(book.bids.size(), 1u);
  order_book_apply_level(book, 1, 101, 3);
  order_book_apply_level(book, 1, -0.0, 1);
  order_book_apply_level(book, 1, 0.0, 4);  // -0 and 0 are one key
  EXPECT_EQ(book.asks.size(), 2u);
  EXPECT_EQ(book.ask_total, 7);
  EXPECT_EQ(book.asks.level(0), (BookLevel{-0.0, 4}));
}

TEST(OrderBook, NaNPriceSortsAboveEverything) {
  OrderBook book;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  order_book_apply_level(book, 0, 100, 1);
  order_book_apply_level(book, 0, nan, 2);
  order_book_apply_level(book, 0, nan, 3);  // NaN equals itself as a key
  ASSERT_EQ(book.bids.size(), 2u);
  EXPECT_TRUE(std::isnan(book.bids.level(0).price));
  EXPECT_EQ(book.bid_total, 4);
}

TEST(OrderBook, ReplaceSkipsEmptyAndKeepsLaterDuplicate) {
  OrderBook book;
  order_book_apply_level(book, 1, 500, 9);
  const BookLevel bids[] = {{100, 1}, {100, 2}, {99, 0}, {98, -1}, {97, std::nan("")}};
  const BookLevel asks[] = {{102, 1}, {101, 2}};
  order_book_replace(book, bids, asks, 42);
  ASSERT_EQ(book.bids.size(), 1u);
  EXPECT_EQ(book.bids.level(0), (BookLevel{100, 2}));
  EXPECT_EQ(book.bid_total, 2);
  EXPECT_EQ(book.asks.level(0), (BookLevel{101, 2}));
  EXPECT_EQ(book.ask_total, 3);
  EXPECT_EQ(book.last_update_id, 42u);
}

OrderBook sample_book() {
  OrderBook b;
  const BookLevel bids[] = {{99, 1}, {98, 2}, {97, 3}};
  const BookLevel asks[] = {{101, 4}, {109, 5}, {112, 6}};
  order_book_replace(b, bids, asks, 1);
  return b;
}

TEST(OrderBook, TopLevelsView) {
  auto v = order_book_top_levels(sample_book(), 2);
  EXPECT_EQ(v.best_bid, 99);
  EXPECT_EQ(v.best_ask, 101);
  EXPECT_EQ(v.mid, 100);
  EXPECT_EQ(v.spread, 2);
  EXPECT_EQ(v.bids, (std::vector<BookLevel>{{99, 1}, {98, 2}}));
  EXPECT_EQ(v.asks, (std::vector<BookLevel>{{101, 4}, {109, 5}}));
  EXPECT_EQ(v.bid_cumulative, (std::vector<double>{1, 3}));
  EXPECT_EQ(v.ask_cumulative, (std::vector<double>{4, 9}));
  EXPECT_EQ(v.bid_total, 6);
  EXPECT_EQ(v.max_size, 5);
  EXPECT_FLOAT_EQ(v.bid_share, 6.0f / 21.0f);
  EXPECT_FALSE(v.empty);

  OrderBook bids_only;
  order_book_apply_level(bids_only, 0, 10, 1);
  auto b = order_book_top_levels(bids_only, 5);
  EXPECT_FALSE(b.best_ask || b.mid || b.spread);
  EXPECT_EQ(b.bid_share, 1.0f);
  EXPECT_TRUE(b.asks.empty());

  auto e = order_book_top_levels(OrderBook{}, 5);
  EXPECT_TRUE(e.empty);
  EXPECT_EQ(e.bid_share, 0.5f);
  EXPECT_EQ(e.max_size, 0);

  // A kept view read again from another book holds nothing of the first.
  BookView kept;
  const OrderBook full = sample_book();
  for (const OrderBook* book : std::initializer_list<const OrderBook*>{&full, &bids_only, &full}) {
    order_book_top_levels_into(kept, *book, 2);
    const BookView fresh = order_book_top_levels(*book, 2);
    EXPECT_EQ(kept.bids, fresh.bids);
    EXPECT_EQ(kept.asks, fresh.asks);
    EXPECT_EQ(kept.ask_cumulative, fresh.ask_cumulative);
    EXPECT_EQ(kept.best_ask, fresh.best_ask);
    EXPECT_EQ(kept.mid, fresh.mid);
    EXPECT_EQ(kept.max_size, fresh.max_size);
    EXPECT_EQ(kept.bid_share, fresh.bid_share);
  }
}

TEST(OrderBook, GroupedLevels) {
  auto v = order_book_grouped_levels(sample_book(), 10, 5);
  EXPECT_EQ(v.asks, (std::vector<BookLevel>{{110, 9}, {120, 6}}));  // asks round up
  EXPECT_EQ(v.bids, (std::vector<BookLevel>{{90, 6}}));
  EXPECT_EQ(v.best_ask, 101);  // top of book stays ungrouped
  EXPECT_EQ(v.max_size, 9);
  auto one = order_book_grouped_levels(sample_book(), 10, 1);
  EXPECT_EQ(one.asks, (std::vector<BookLevel>{{110, 9}}));
  EXPECT_EQ(order_book_grouped_levels(sample_book(), 0, 2).asks, order_book_top_levels(sample_book(), 2).asks);
}

// A level lands in its own group: bids at the group at or below it, asks at or above, whatever
// the price's size against the step; a level on a grid line up to rounding stays on it.
TEST(OrderBook, GroupedLevelsKeepTheirSideOfTheGridAtAnyPrice) {
  struct Case {
    const char* what;
    double price, step;
    double bid_group, ask_group;
  };
  const Case cases[] = {
      {"BTC between groups, nearer the upper", 100000.00008, 0.0001, 1000000000 * 0.0001, 1000000001 * 0.0001},
      {"BTC between groups, nearer the lower", 100000.00012, 0.0001, 1000000001 * 0.0001, 1000000002 * 0.0001},
      {"BTC on a grid line", 100000.0001, 0.0001, 1000000001 * 0.0001, 1000000001 * 0.0001},
      {"a hair off its grid line", 999.88, 0.07, 14284 * 0.07, 14284 * 0.07},
      {"one tenth off", 0.3, 0.1, 3 * 0.1, 3 * 0.1},
  };
  for (const Case& c : cases) {
    OrderBook b;
    order_book_apply_level(b, 0, c.price, 1);
    order_book_apply_level(b, 1, c.price, 2);
    const BookView v = order_book_grouped_levels(b, c.step, 5);
    ASSERT_EQ(v.bids.size(), 1u) << c.what;
    ASSERT_EQ(v.asks.size(), 1u) << c.what;
    EXPECT_EQ(v.bids[0].price, c.bid_group) << c.what;
    EXPECT_EQ(v.asks[0].price, c.ask_group) << c.what;
    EXPECT_LE(v.bids[0].price, c.price + 1e-9) << c.what;
    EXPECT_GE(v.asks[0].price, c.price - 1e-9) << c.what;
  }
}

TEST(OrderBook, DomLadderRows) {
  OrderBook b;
  order_book_apply_level(b, 0, 100.07, 1);
  order_book_apply_level(b, 0, 100.02, 2);
  order_book_apply_level(b, 0, 100.2, 4);
  order_book_apply_level(b, 1, 99.81, 8);
  auto rows = dom_ladder_rows(b, 100.04, 0.1, 2);
  ASSERT_EQ(rows.size(), 4u);
  const double prices[] = {1001 * 0.1, 1000 * 0.1, 999 * 0.1, 998 * 0.1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i].price, prices[i]);
  EXPECT_EQ(rows[0].bid_size, 1);
  EXPECT_EQ(rows[1].bid_size, 2);
  EXPECT_EQ(rows[2].bid_size + rows[3].bid_size, 0);
  EXPECT_EQ(rows[3].ask_size, 8);
  EXPECT_TRUE(dom_ladder_rows(b, 100, 0, 2).empty());
  EXPECT_TRUE(dom_ladder_rows(b, 100, 0.1, 0).empty());
}

TEST(OrderBook, DefaultTickSize) {
  EXPECT_EQ(default_tick_size("BINANCE:SOLUSDT"), 0.001f);
  EXPECT_EQ(default_tick_size("DOTUSDT"), 0.001f);
  EXPECT_EQ(default_tick_size("dogeusdt"), 0.00001f);
  EXPECT_EQ(default_tick_size("XRP"), 0.0001f);  // coin resolves to its USDT pair
  EXPECT_EQ(default_tick_size("ETH"), 0.01f);
  EXPECT_EQ(default_tick_size("AAPL"), 0.01f);
}

// The ladder must behave exactly as the sorted form it replaces; a std::map keyed by the same
// price order is the model. Each case drives one side with random edits and checks every read.
struct LadderCase {
  const char* name;
  double tick_hint;  // 0: the side infers it
  double grid;       // prices are base + k * grid, k drawn near the touch
  double base;
  int spread;               // k in [-spread, spread]
  bool odd_prices;          // now and then NaN, infinities, -0, 0 and off-grid prices
  bool want_ladder;         // form at the end
  bool far_prices = false;  // now and then a level far beyond the widest ladder
  int heal_at = 0;          // from this op on no odd or far prices, and those held are removed
};

void check_side_like_model(const OrderBookSide& side, const std::map<double, double, PriceLess>& model, bool bids,
                           const char* name) {
  std::vector<BookLevel> want;
  for (const auto& [p, s] : model) want.push_back({p, s});
  if (bids) std::reverse(want.begin(), want.end());
  std::vector<BookLevel> got;
  side.for_each_best_first([&](const BookLevel& l) {
    got.push_back(l);
    return true;
  });
  ASSERT_EQ(side.size(), want.size()) << name;
  ASSERT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Bit patterns: -0 against 0 and NaN must match too.
    ASSERT_EQ(std::signbit(got[i].price), std::signbit(want[i].price)) << name << " level " << i;
    ASSERT_TRUE(got[i].price == want[i].price || (got[i].price != got[i].price && want[i].price != want[i].price))
        << name << " level " << i;
    ASSERT_EQ(got[i].size, want[i].size) << name << " level " << i;
  }
  if (!want.empty()) {
    EXPECT_EQ(side.level(0).size, want[0].size) << name;
    EXPECT_EQ(side.level(want.size() - 1).size, want.back().size) << name;
  }
}

TEST(OrderBookLadder, BehavesAsTheSortedForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const LadderCase cases[] = {
      {"known step", 0.01, 0.01, 40000, 600, false, true},
      {"inferred step", 0, 0.5, 100, 200, false, true},
      {"negative prices", 0.25, 0.25, -30, 400, false, true},
      {"step finer than the grid", 0.001, 0.05, 7, 300, false, true},
      {"step coarser than the grid", 0.1, 0.01, 100, 300, false, false},
      {"span too wide", 0.01, 0.01, 0, 200000, false, false},
      {"odd prices", 0.01, 0.01, 50, 300, true, false},
      // A side that fell back returns to the ladder once what kept it sorted is gone.
      {"odd prices, then gone", 0.01, 0.01, 50, 300, true, true, false, 2500},
      {"far levels, then gone", 0.01, 0.01, 40000, 600, false, true, true, 2500},
      {"inferred step, odd prices, then gone", 0, 0.5, 100, 200, true, true, false, 3000},
  };
  for (const auto& c : cases) {
    for (bool bids : {true, false}) {
      OrderBookSide side(bids);
      side.set_tick(c.tick_hint);
      std::map<double, double, PriceLess> model;
      std::mt19937_64 rng(bids ? 11 : 12);
      std::uniform_int_distribution<int> k_of(-c.spread, c.spread);
      std::uniform_int_distribution<int> roll(0, 99);
      bool was_ladder = false;
      for (int op = 0; op < 4000; ++op) {
        if (c.heal_at != 0 && op == c.heal_at) {
          was_ladder = was_ladder || side.is_ladder();
          for (auto it = model.begin(); it != model.end();) {
            const double k = (it->first - c.base) / c.grid;
            if (std::abs(k - std::round(k)) < 1e-6 && std::abs(k) <= c.spread) {
              ++it;
              continue;
            }
            ASSERT_EQ(side.erase(it->first), it->second) << c.name;
            it = model.erase(it);
          }
        }
        double price = c.base + k_of(rng) * c.grid;
        const bool odd_now = (c.heal_at == 0 || op < c.heal_at) && op > 1000 && roll(rng) < 5;
        if (c.odd_prices && odd_now) {
          const double odd[] = {std::nan(""), inf, -inf, -0.0, 0.0, price + c.grid / 3};
          price = odd[roll(rng) % 6];
        }
        if (c.far_prices && odd_now) price = c.base + (roll(rng) % 2 ? 1 : -1) * 300000 * c.grid;
        if (roll(rng) < 30) {
          auto it = model.find(price);
          std::optional<double> want;
          if (it != model.end()) {
            want = it->second;
            model.erase(it);
          }
          ASSERT_EQ(side.erase(price), want) << c.name << " op " << op;
        } else {
          const double size = 1 + roll(rng);
          auto [it, fresh] = model.try_emplace(price, size);
          std::optional<double> want;
          if (!fresh) {
            want = it->second;
            it->second = size;
          }
          ASSERT_EQ(side.upsert(price, size), want) << c.name << " op " << op;
        }
        if (op % 97 == 0) {
          check_side_like_model(side, model, bids, c.name);
          // Lookups and range sums, on and between the grid lines.
          for (int q = 0; q < 8; ++q) {
            const double p = c.base + k_of(rng) * c.grid + (q & 1 ? c.grid / 2 : 0);
            auto it = model.find(p);
            EXPECT_EQ(side.find(p), it == model.end() ? std::nullopt : std::optional<double>(it->second)) << c.name;
            const double lo = p - c.grid * (q % 5), hi = p + c.grid * (q % 3 + 0.5);
            double want = 0;
            for (auto i = model.lower_bound(lo); i != model.end() && PriceLess{}(i->first, hi); ++i) want += i->second;
            EXPECT_EQ(side.sum_in(lo, hi), want) << c.name << " [" << lo << ", " << hi << ")";
          }
        }
      }
      check_side_like_model(side, model, bids, c.name);
      EXPECT_EQ(side.is_ladder(), c.want_ladder) << c.name << (bids ? " bids" : " asks");
      if (c.heal_at != 0) EXPECT_FALSE(was_ladder) << c.name << ": fell back before healing";
    }
  }
}

TEST(OrderBookLadder, FollowsThePriceAndEmptiesCleanly) {
  // A touch that walks far from where the ladder started, removing the levels it leaves behind,
  // keeps the ladder (it re-centres) and the best price in step.
  OrderBook book;
  order_book_set_tick_size(book, 0.01);
  for (int step = 0; step < 20000; ++step) {
    const double best = 100 + step * 0.01;
    order_book_apply_level(book, 0, best, 1);
    if (step >= 50) order_book_apply_level(book, 0, 100 + (step - 50) * 0.01, 0);
    ASSERT_EQ(book.bids.level(0).price, best);
  }
  EXPECT_TRUE(book.bids.is_ladder());
  EXPECT_EQ(book.bids.size(), 50u);
  EXPECT_DOUBLE_EQ(book.bid_total, 50);
  for (int step = 19950; step < 20000; ++step) order_book_apply_level(book, 0, 100 + step * 0.01, 0);
  EXPECT_TRUE(book.bids.empty());
  EXPECT_TRUE(order_book_top_levels(book, 5).empty);
  order_book_apply_level(book, 0, 7, 2);  // an empty ladder takes a price anywhere
  EXPECT_EQ(book.bids.level(0), (BookLevel{7, 2}));

  // A snapshot whose prices do not fit the known step is read with a step of its own.
  const BookLevel odd[] = {{10.005, 1}, {10.004, 2}, {10.003, 3}};
  order_book_replace(book, odd, {}, 5);
  EXPECT_TRUE(book.bids.is_ladder());
  EXPECT_DOUBLE_EQ(book.bids.tick(), 0.001);
  EXPECT_EQ(order_book_top_levels(book, 2).bids, (std::vector<BookLevel>{{10.005, 1}, {10.004, 2}}));
}

// The view read in one pass over both sides, run by run, against the levels walked one by one:
// gaps in either side, runs across bitmap words, sides of unequal length, either form.
TEST(OrderBookLadder, TopLevelsViewMatchesTheLevelsWalkedOneByOne) {
  struct Case {
    const char* name;
    double bid_off, ask_off;  // off the 0.01 grid: that side stays a sorted array
    int bids, asks;
    int gap_percent;
  };
  const Case cases[] = {
      {"ladders, no gaps", 0, 0, 300, 300, 0},     {"ladders, gaps", 0, 0, 400, 250, 30},
      {"ladders, sparse", 0, 0, 200, 200, 90},     {"sorted bids", 0.00137911, 0, 150, 300, 20},
      {"sorted asks", 0, 0.00137911, 300, 90, 20}, {"one side empty", 0, 0, 120, 0, 10},
  };
  for (const auto& c : cases) {
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> roll(0, 99);
    std::vector<BookLevel> bids, asks;
    for (int k = 1; bids.size() < static_cast<std::size_t>(c.bids); ++k)
      if (roll(rng) >= c.gap_percent) bids.push_back({5000 - k * 0.01 - (k % 3) * c.bid_off, 0.1 * (1 + roll(rng))});
    for (int k = 1; asks.size() < static_cast<std::size_t>(c.asks); ++k)
      if (roll(rng) >= c.gap_percent) asks.push_back({5000 + k * 0.01 + (k % 3) * c.ask_off, 0.3 * (1 + roll(rng))});
    OrderBook book;
    order_book_replace(book, bids, asks, 1);
    EXPECT_EQ(book.bids.is_ladder(), c.bid_off == 0) << c.name;
    EXPECT_EQ(book.asks.is_ladder(), c.ask_off == 0 && c.asks > 0) << c.name;
    BookView kept, portable;
    for (std::size_t n : {0, 1, 2, 7, 63, 64, 65, 129, 1000}) {
      BookView want;
      auto walk = [&](const OrderBookSide& side, BookViewLevels& levels, BookViewSums& cum) {
        double run = 0;
        side.for_each_best_first([&](const BookLevel& l) {
          if (levels.size() == n) return false;
          levels.push_back(l);
          cum.push_back(run += l.size);
          if (l.size > want.max_size) want.max_size = l.size;
          return true;
        });
      };
      walk(book.bids, want.bids, want.bid_cumulative);
      walk(book.asks, want.asks, want.ask_cumulative);
      order_book_top_levels_into(kept, book, n);
      order_book_top_levels_into_portable(portable, book, n);
      for (const BookView& v : {order_book_top_levels(book, n), kept, portable}) {
        EXPECT_EQ(v.bids, want.bids) << c.name << " n " << n;
        EXPECT_EQ(v.asks, want.asks) << c.name << " n " << n;
        EXPECT_EQ(v.bid_cumulative, want.bid_cumulative) << c.name << " n " << n;
        EXPECT_EQ(v.ask_cumulative, want.ask_cumulative) << c.name << " n " << n;
        EXPECT_EQ(v.max_size, want.max_size) << c.name << " n " << n;
      }
    }
  }
}

// A view kept from frame to frame is patched from the levels edited since it was read; after any
// run of edits it must be what a fresh read gives.
TEST(OrderBookLadder, KeptViewAfterEditsIsAFreshRead) {
  struct Case {
    const char* name;
    double mid;
    double off;  // off the 0.01 grid: the sides stay sorted arrays
    int levels;
    int gap_percent;
    bool odd_prices;  // edits at 0, -0 and NaN too
  };
  const Case cases[] = {{"ladders, gaps", 5000, 0, 400, 20, false},
                        {"ladders, few levels", 5000, 0, 12, 10, false},
                        {"sorted", 5000, 0.00137911, 300, 20, false},
                        {"around 0, with NaN", 0.1, 0, 100, 20, true}};
  // Bit for bit, so -0 and 0 count apart and NaN equals itself.
  auto same_bits = [](const auto& a, const auto& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(*a.data())) == 0;
  };
  auto same_value = [](const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
  };
  for (const auto& c : cases) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> roll(0, 99);
    std::geometric_distribution<int> depth(0.05);
    auto price = [&](int side, int k) { return c.mid + (side == 0 ? -1 : 1) * (k * 0.01 + (k % 3) * c.off); };
    std::vector<BookLevel> bids, asks;
    for (int k = 1; k <= c.levels; ++k) {
      if (roll(rng) >= c.gap_percent) bids.push_back({price(0, k), 0.1 * (1 + roll(rng))});
      if (roll(rng) >= c.gap_percent) asks.push_back({price(1, k), 0.3 * (1 + roll(rng))});
    }
    OrderBook books[2];
    order_book_replace(books[0], bids, asks, 1);
    books[1] = books[0];
    BookView kept, portable;
    std::size_t n = 64;
    int which = 0;
    for (int step = 0; step < 3000; ++step) {
      const int r = roll(rng);
      OrderBook& book = books[which];
      if (r < 2) {
        which ^= 1;  // another book, the same levels at first
      } else if (r < 4) {
        n = std::size_t{1} << (roll(rng) % 8);
      } else if (r < 5) {
        order_book_replace(book, bids, asks, 1);
      } else if (r < 6) {
        book = books[which ^ 1];
      } else {
        // A few edits near the touch; now and then more than a patch takes, or than the book keeps.
        const int edits = r < 9 ? 40 : r < 15 ? 12 : roll(rng) % 5;
        for (int e = 0; e < edits; ++e) {
          const int side = roll(rng) & 1, k = 1 + std::min(depth(rng), 3 * c.levels);
          const int kind = roll(rng);
          double p = kind < 2 ? c.mid + (side == 0 ? 1000 : -1000) : price(side, k);  // or past the touch
          if (c.odd_prices && kind >= 2 && kind < 8) p = kind < 7 ? (kind & 1 ? -0.0 : 0.0) : std::nan("");
          order_book_apply_level(book, side, p, roll(rng) < 35 ? 0.0 : 0.1 * (1 + roll(rng)));
        }
      }
      const OrderBook& now = books[which];
      order_book_top_levels_into(kept, now, n);
      order_book_top_levels_into_portable(portable, now, n);
      const BookView fresh = order_book_top_levels(now, n);
      for (const BookView* v : {&kept, &portable}) {
        ASSERT_TRUE(same_bits(v->bids, fresh.bids)) << c.name << " step " << step;
        ASSERT_TRUE(same_bits(v->asks, fresh.asks)) << c.name << " step " << step;
        ASSERT_TRUE(same_bits(v->bid_cumulative, fresh.bid_cumulative)) << c.name << " step " << step;
        ASSERT_TRUE(same_bits(v->ask_cumulative, fresh.ask_cumulative)) << c.name << " step " << step;
        ASSERT_EQ(v->max_size, fresh.max_size) << c.name << " step " << step;
        ASSERT_TRUE(same_value(v->best_bid, fresh.best_bid)) << c.name << " step " << step;
        ASSERT_TRUE(same_value(v->best_ask, fresh.best_ask)) << c.name << " step " << step;
        ASSERT_TRUE(same_value(v->mid, fresh.mid)) << c.name << " step " << step;
        ASSERT_TRUE(same_value(v->spread, fresh.spread)) << c.name << " step " << step;
        ASSERT_EQ(v->bid_total, fresh.bid_total) << c.name << " step " << step;
        ASSERT_EQ(v->bid_share, fresh.bid_share) << c.name << " step " << step;
        ASSERT_EQ(v->empty, fresh.empty) << c.name << " step " << step;
      }
    }
  }
}

TEST(OrderBookLadder, ReturnsOnceWhatKeptItSortedIsGoneAndNotAtEveryEdit) {
  OrderBook book;
  order_book_set_tick_size(book, 0.01);
  for (int i = 0; i < 300; ++i) order_book_apply_level(book, 1, 100 + i * 0.01, 1);
  ASSERT_TRUE(book.asks.is_ladder());
  order_book_apply_level(book, 1, 100.004, 5);  // shares 100.00's slot
  EXPECT_FALSE(book.asks.is_ladder());
  order_book_apply_level(book, 1, 100.004, 0);
  // The rebuild waits for about as many edits as the side has levels, so a price that comes and
  // goes costs no rebuild at every edit.
  EXPECT_FALSE(book.asks.is_ladder());
  int edits = 0;
  while (!book.asks.is_ladder() && edits < 1000) {
    order_book_apply_level(book, 1, 100 + (edits % 300) * 0.01, 2);
    ++edits;
  }
  EXPECT_TRUE(book.asks.is_ladder());
  EXPECT_GE(edits, 290);
  EXPECT_LE(edits, 310);
  EXPECT_EQ(book.asks.size(), 300u);
  EXPECT_EQ(book.asks.level(0), (BookLevel{100, 2}));

  // A level far beyond the widest ladder: sorted while it stays, the ladder again once it is gone.
  order_book_apply_level(book, 1, 100 + 400000 * 0.01, 1);
  EXPECT_FALSE(book.asks.is_ladder());
  order_book_apply_level(book, 1, 100 + 400000 * 0.01, 0);
  for (int i = 0; i < 400; ++i) order_book_apply_level(book, 1, 100 + (i % 300) * 0.01, 3);
  EXPECT_TRUE(book.asks.is_ladder());
  EXPECT_DOUBLE_EQ(book.ask_total, 900);
}

// A snapshot's ladder finds its slots without dividing each price; every price must land where
// the division puts it, as every later edit finds its slot by the division. Prices a hair off the
// grid and half-way between slots, at quotients around the bounds of the quicker way.
TEST(OrderBookLadder, SnapshotLevelsLandInTheSlotsTheDivisionGives) {
  struct Case {
    const char* name;
    double tick;    // 0: inferred from the prices
    double step;    // of the prices' grid when inferred
    double centre;  // quotient of the first price
    double hair;    // largest distance of a quotient from its whole number
  };
  const Case cases[] = {
      {"0.01 on the grid", 0.01, 0, 1e6, 0},
      {"0.07, anywhere in a slot", 0.07, 0, 1e5, 0.5},
      {"0.25, anywhere in a slot", 0.25, 0, 3e3, 0.5},
      {"1e-8, large quotients", 1e-8, 0, 6e12, 0.5},
      {"3, near 2^30", 3, 0, 0x1p30, 0.5},
      {"0.5, near 2^40", 0.5, 0, 0x1p40, 0.5},
      {"inferred 0.01, hairs about the tolerance", 0, 0.01, 1e6, 1.2e-6},
      {"inferred 0.001 near 2^30", 0, 0.001, 0x1p30, 1.2e-6},
      {"inferred 1e-8, exact", 0, 1e-8, 4e9, 0},
  };
  // The side's own rules, by the division.
  auto fits = [](double p, double tick) {
    const double q = p / tick;
    return std::abs(q) < 0x1p50 && std::abs(q - std::nearbyint(q)) <= 1e-6;
  };
  auto slot = [](double p, double tick) { return static_cast<std::int64_t>(std::nearbyint(p / tick)); };
  std::mt19937_64 rng(11);
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      const double grid = c.tick > 0 ? c.tick : c.step;
      std::uniform_real_distribution<double> hair(-c.hair, c.hair);
      std::vector<BookLevel> asks;
      for (int j = 0; j < 1500; ++j) {
        double q = std::floor(c.centre) + j + (j % 3 == 0 ? hair(rng) : 0);
        if (c.tick > 0 && j % 5 == 0) q = std::floor(c.centre) + j + (j % 2 ? 0.5 : -0.5);  // half-way
        double p = q * grid;
        for (int u = static_cast<int>(rng() % 5); u-- > 2;) p = std::nextafter(p, j % 2 ? 1e300 : 0.0);
        if (c.tick > 0 || (j != 700 && fits(p, c.step))) asks.push_back({p, 1.0 + j % 4});
      }
      if (c.tick == 0) {
        // Amid the others, a price at the edge of the tolerance: the last on the grid, or (odd
        // rounds) the first off it, which makes the step finer.
        double p = (std::floor(c.centre) + 700 + 0.99e-6) * c.step, last = p;
        while (fits(p, c.step)) last = std::exchange(p, std::nextafter(p, 1e300));
        asks.push_back({round % 2 ? p : last, 1});
      }
      std::sort(asks.begin(), asks.end(), [](const BookLevel& a, const BookLevel& b) { return a.price < b.price; });
      asks.erase(std::unique(asks.begin(), asks.end(),
                             [](const BookLevel& a, const BookLevel& b) { return a.price == b.price; }),
                 asks.end());
      double tick = c.tick;
      for (int k = 0; tick == 0 && k >= -10; --k)
        if (std::all_of(asks.begin(), asks.end(), [&](const BookLevel& l) { return fits(l.price, std::pow(10.0, k)); }))
          tick = std::pow(10.0, k);
      if (c.tick > 0 || round % 2 == 0) ASSERT_EQ(tick, c.tick > 0 ? c.tick : c.step) << c.name;
      if (c.tick == 0 && round % 2) ASSERT_NE(tick, c.step) << c.name;
      // Levels sharing a slot would leave the side sorted; keep the first of each slot.
      std::vector<BookLevel> kept;
      for (const BookLevel& l : asks)
        if (kept.empty() || tick == 0 || slot(l.price, tick) != slot(kept.back().price, tick)) kept.push_back(l);
      const bool ladder = tick > 0 && slot(kept.back().price, tick) - slot(kept[0].price, tick) <
                                          static_cast<std::int64_t>(OrderBookSide::kMaxLadderSlots);
      OrderBook book;
      if (c.tick > 0) order_book_set_tick_size(book, c.tick);
      order_book_replace(book, {}, kept, 1);
      ASSERT_EQ(book.asks.is_ladder(), ladder) << c.name << " round " << round;
      EXPECT_EQ(book.asks.tick(), ladder ? tick : 0) << c.name;
      double total = 0;
      for (std::size_t k = kept.size(); k-- > 0;) total += kept[k].size;
      EXPECT_EQ(book.ask_total, total) << c.name;
      std::size_t k = 0;
      book.asks.for_each_best_first([&](const BookLevel& l) { return l == kept[k++]; });
      ASSERT_EQ(k, kept.size()) << c.name << ": levels out of order";
      // Each price found in the slot the division gives, and an edit there is a change, not a clash.
      for (const BookLevel& l : kept) {
        ASSERT_EQ(book.asks.find(l.price), l.size) << c.name << " " << l.price;
        order_book_apply_level(book, 1, l.price, l.size + 1);
      }
      EXPECT_EQ(book.asks.is_ladder(), ladder) << c.name;
      EXPECT_EQ(book.asks.size(), kept.size()) << c.name;
    }
  }
}

TEST(Heatmap, SampleBucketsRowsAndTracksMax) {
  auto buf = heatmap_buffer_new(1.0f, 2);
  OrderBook b;
  order_book_apply_level(b, 0, 99.5, 1);
  order_book_apply_level(b, 0, 99.2, 2);
  order_book_apply_level(b, 0, 98, 0.5);
  order_book_apply_level(b, 1, 101.5, 4);
  order_book_apply_level(b, 1, std::numeric_limits<double>::infinity(), 100);
  order_book_apply_level(b, 1, 102, -3);
  sample_order_book(buf, b, 1000, 2048, 256);
  ASSERT_EQ(buf.columns.size(), 1u);
  const auto& c = buf.columns.back();
  EXPECT_EQ(c.rows, (std::vector<HeatmapRow>{{98, 0.5f, 0}, {99, 3, 0}, {101, 0, 4}}));
  EXPECT_EQ(c.mid, 100.5f);
  EXPECT_EQ(c.max, 4);
  EXPECT_EQ(c.row_height, 1.0f);
  EXPECT_EQ(buf.max_level, 4);
  EXPECT_EQ(buf.samples, 1u);
  EXPECT_EQ(buf.last_time, 1000);

  // Full buffer: count stays, oldest goes.
  sample_order_book(buf, b, 2000, 2048, 256);
  sample_order_book(buf, b, 3000, 2048, 256);
  EXPECT_EQ(buf.columns.size(), 2u);
  EXPECT_EQ(buf.columns.front().time, 2000);
  EXPECT_EQ(buf.samples, 3u);

  // Nothing usable: no column.
  OrderBook junk;
  order_book_apply_level(junk, 0, std::nan(""), 1);
  sample_order_book(buf, junk, 4000, 2048, 256);
  sample_order_book(buf, b, 5000, 0, 256);
  EXPECT_EQ(buf.samples, 3u);
}

TEST(Heatmap, RowCapKeepsRowsNearestMid) {
  auto buf = heatmap_buffer_new(1.0f);
  OrderBook b;
  for (int i = 0; i < 150; ++i) order_book_apply_level(b, 0, 999.5 - i, 1);
  for (int i = 0; i < 150; ++i) order_book_apply_level(b, 1, 1000.5 + i, 1);
  sample_order_book(buf, b, 1, 2048, 256);
  const auto& rows = buf.columns.back().rows;
  ASSERT_EQ(rows.size(), 256u);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.row < b.row; }));
  EXPECT_EQ(rows.front().row, 1000 - 128);
  EXPECT_EQ(rows.back().row, 1000 + 127);
}

TEST(Heatmap, RangeQueries) {
  auto buf = heatmap_buffer_new(0.5f);
  HeatmapColumn c;
  c.rows = {{1, 1, 0}, {3, 2, 1}, {5, 0, 4}};
  c.time = 1000;
  c.row_height = 0.5f;
  auto c2 = c;
  c2.time = 2000;
  EXPECT_EQ(heatmap_buffer_ingest(buf, {c, c2, c2}), 2u);  // the repeat is not newer
  EXPECT_EQ(heatmap_rows_in_range(c, 2, 5), (std::pair<float, float>{2, 5}));
  EXPECT_EQ(heatmap_rows_in_range(c, 5, 2), (std::pair<float, float>{0, 0}));

  EXPECT_EQ(depth_history_range(buf, 1000, 2000).size(), 2u);
  EXPECT_EQ(depth_history_range(buf, 1001, 2000).first, 1u);
  EXPECT_TRUE(depth_history_range(buf, 1001, 1999).empty());
  EXPECT_TRUE(depth_history_range(buf, 2000, 1000).empty());

  EXPECT_EQ(depth_snapshot_at_or_after(buf, 1000)->time, 1000);
  EXPECT_EQ(depth_snapshot_at_or_after(buf, 1001)->time, 2000);
  EXPECT_EQ(depth_snapshot_at_or_after(buf, 2001), nullptr);
  EXPECT_EQ(depth_history_span(buf), 1000);
  EXPECT_EQ(depth_history_span(HeatmapBuffer{}), 0);
}

HeatmapColumn ingest_column(std::int64_t time, float row_height, std::vector<HeatmapRow> rows) {
  HeatmapColumn c;
  c.rows = std::move(rows);
  c.time = time;
  c.row_height = row_height;
  return c;
}

TEST(Heatmap, IngestBatch) {
  auto buf = heatmap_buffer_new(0.5f, 3);
  // Another price grid (beyond the float epsilon) is dropped; within it, taken.
  EXPECT_EQ(heatmap_buffer_ingest(buf, {ingest_column(100, 1.0f, {{1, 50, 50}}),
                                        ingest_column(200, 0.5f + 1e-7f, {{1, 2, 3}, {2, 4, 0.5f}}),
                                        ingest_column(150, 0.5f, {{1, 9, 9}}),  // not newer
                                        ingest_column(300, 0.5f, {{7, 1, 1}})}),
            2u);
  ASSERT_EQ(buf.columns.size(), 2u);
  EXPECT_EQ(buf.columns.front().time, 200);
  EXPECT_EQ(buf.last_time, 300);
  EXPECT_EQ(buf.max_level, 5.0f);  // largest bid + ask of a row, not the stale column max
  EXPECT_EQ(buf.samples, 2u);
  EXPECT_EQ(buf.revision, 1u);  // once per batch

  // The cap drops the oldest; max_level never falls.
  EXPECT_EQ(heatmap_buffer_ingest(buf, {ingest_column(400, 0.5f, {{1, 1, 0}}), ingest_column(500, 0.5f, {})}), 2u);
  EXPECT_EQ(buf.columns.size(), 3u);
  EXPECT_EQ(buf.columns.front().time, 300);
  EXPECT_EQ(buf.max_level, 5.0f);
  EXPECT_EQ(buf.revision, 2u);
  EXPECT_EQ(buf.samples, 4u);

  // Nothing taken into a non-empty buffer still counts as a batch; an empty buffer stays at 0.
  heatmap_buffer_ingest(buf, {ingest_column(10, 0.5f, {})});
  EXPECT_EQ(buf.revision, 3u);
  auto empty = heatmap_buffer_new(0.5f);
  heatmap_buffer_ingest(empty, {ingest_column(1, 2.0f, {})});
  EXPECT_EQ(empty.revision, 0u);
}

// The replay of the log lands after the first live samples: what is older goes in front, as far
// as the cap leaves room, newest first; what is newer is ingested; an overlap is dropped.
TEST(Heatmap, ReplayGoesInFrontOfLiveSamples) {
  auto buf = heatmap_buffer_new(0.5f, 5);
  heatmap_buffer_ingest(buf, {ingest_column(500, 0.5f, {}), ingest_column(600, 0.5f, {})});
  EXPECT_EQ(heatmap_buffer_replay(
                buf, {ingest_column(100, 0.5f, {}), ingest_column(200, 0.5f, {{1, 8, 1}}), ingest_column(200, 0.5f, {}),
                      ingest_column(250, 1.0f, {}), ingest_column(300, 0.5f, {}), ingest_column(550, 0.5f, {}),
                      ingest_column(700, 0.5f, {})}),
            3u);
  std::vector<std::int64_t> times;
  for (const auto& c : buf.columns) times.push_back(c.time);
  EXPECT_EQ(times, (std::vector<std::int64_t>{200, 300, 500, 600, 700}));
  EXPECT_EQ(buf.last_time, 700);
  EXPECT_EQ(buf.max_level, 9.0f);
  EXPECT_EQ(depth_history_range(buf, 200, 500).size(), 3u);

  // Into an empty buffer it is the ingest.
  auto empty = heatmap_buffer_new(0.5f, 5);
  EXPECT_EQ(heatmap_buffer_replay(empty, {ingest_column(1, 0.5f, {}), ingest_column(2, 0.5f, {})}), 2u);
  EXPECT_EQ(empty.columns.size(), 2u);
}

TEST(Heatmap, IngestNotNewerOnlyOnceATimeIsKnown) {
  // A first column at time 0 leaves last_time 0, so an earlier time is still taken.
  auto buf = heatmap_buffer_new(1.0f);
  EXPECT_EQ(heatmap_buffer_ingest(buf, {ingest_column(0, 1.0f, {}), ingest_column(-5, 1.0f, {})}), 2u);
  // A remembered time holds even when the columns were emptied.
  auto seen = heatmap_buffer_new(1.0f);
  seen.last_time = 1000;
  EXPECT_EQ(heatmap_buffer_ingest(seen, {ingest_column(1000, 1.0f, {}), ingest_column(999, 1.0f, {})}), 0u);
  EXPECT_TRUE(seen.columns.empty());
}

}  // namespace
}  // namespace korvane::market
