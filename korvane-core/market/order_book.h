// Live depth of one symbol, and the read views used by the book window, the DOM ladder and the
// heatmap sampler. Plain data; the owner keeps it behind a mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvane::market {

struct BookLevel {
  double price = 0;
  double size = 0;
  friend bool operator==(const BookLevel&, const BookLevel&) = default;
};

// Total order of prices: NaN above every number and equal to itself; -0 and 0 are one key.
struct PriceLess {
  bool operator()(double a, double b) const { return a == a && (b != b || a < b); }
};

enum class BookSide : std::uint8_t { Bid = 0, Ask = 1 };

// One side of the book as a sorted flat array with the best level at the back, so that the
// frequent updates near the touch move little memory.
class OrderBookSide {
 public:
  explicit OrderBookSide(bool bids) : bids_(bids) {}

  std::size_t size() const { return prices_.size(); }
  bool empty() const { return prices_.empty(); }
  // k-th best level (0 = best); requires k < size().
  BookLevel level(std::size_t k) const {
    std::size_t i = prices_.size() - 1 - k;
    return {prices_[i], sizes_[i]};
  }
  std::optional<double> find(double price) const;

  // Sum of sizes with lo <= price < hi.
  double sum_in(double lo, double hi) const;

  // Raw edits without totals; book writers go through order_book_apply_level / order_book_replace.
  std::optional<double> erase(double price);                // removed size
  std::optional<double> upsert(double price, double size);  // previous size
  void assign_sorted_best_first(std::span<const BookLevel> levels);

 private:
  // Storage order: worse before better. Bids ascend by price, asks descend.
  bool before(double a, double b) const { return bids_ ? PriceLess{}(a, b) : PriceLess{}(b, a); }
  std::size_t lower_bound(double price) const;

  bool bids_;
  std::vector<double> prices_;
  std::vector<double> sizes_;
};

struct OrderBook {
  OrderBookSide bids{true};
  OrderBookSide asks{false};
  double bid_total = 0;
  double ask_total = 0;
  std::uint64_t last_update_id = 0;
};

// side 0 = bids, 1 = asks. Size exactly 0 removes the level; any other size (negative and NaN
// included) sets it. Totals follow.
void order_book_apply_level(OrderBook& book, int side, double price, double size);

// Resets both sides to the given levels (sizes > 0 only; a repeated price keeps the later size).
void order_book_replace(OrderBook& book, std::span<const BookLevel> bid_levels, std::span<const BookLevel> ask_levels,
                        std::uint64_t last_update_id);

struct BookView {
  std::optional<double> best_bid;
  std::optional<double> best_ask;
  std::optional<double> mid;
  std::optional<double> spread;
  std::vector<BookLevel> bids;  // best first
  std::vector<BookLevel> asks;  // best first
  std::vector<double> bid_cumulative;
  std::vector<double> ask_cumulative;
  double bid_total = 0;  // whole book
  double ask_total = 0;
  double max_size = 0;  // over the listed levels
  float bid_share = 0.5f;
  bool empty = true;
};

BookView order_book_top_levels(const OrderBook& book, std::size_t n);

// Levels merged into groups of `step`: bids at floor(price / step) * step, asks at the ceiling,
// so each group shows the price an order inside it would not improve on. step <= 0 gives the
// ungrouped view.
BookView order_book_grouped_levels(const OrderBook& book, double step, std::size_t n);

struct LadderRow {
  double price = 0;
  double bid_size = 0;
  double ask_size = 0;
  friend bool operator==(const LadderRow&, const LadderRow&) = default;
};

// 2 * half_rows rows around mid on the tick grid, highest price first.
std::vector<LadderRow> dom_ladder_rows(const OrderBook& book, double mid, double tick, std::size_t half_rows);

// Default price step of a symbol for heatmap rows and the ladder.
float default_tick_size(std::string_view symbol);

}  // namespace korvane::market
