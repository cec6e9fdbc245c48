// Live depth of one symbol, and the read views used by the book window, the DOM ladder and the
// heatmap sampler. Plain data; the owner keeps it behind a mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvane-core/kit/inline_list.h"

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

// One side of the book. With a price step it is a price-indexed ladder: one slot per step over
// the span the levels cover, an occupancy bitmap to skip empty slots, and the best slot kept, so
// an update is an index and a store. Without a usable step (unknown yet, prices off the grid, two
// prices in one slot, a span too wide) it is a sorted flat array with the best level at the back.
// Both forms hold the exact prices given and behave alike; the ladder is only faster.
class OrderBookSide {
 public:
  explicit OrderBookSide(bool bids) : bids_(bids) {}

  std::size_t size() const { return ladder_ ? count_ : prices_.size(); }
  bool empty() const { return size() == 0; }
  // k-th best level (0 = best); requires k < size(). Walks k levels on a ladder: loops over
  // levels use for_each_best_first.
  BookLevel level(std::size_t k) const;
  std::optional<double> find(double price) const;
  std::optional<BookLevel> find_level(double price) const;  // the price as stored (-0 or 0)
  // Copies up to max levels strictly worse than price, best first; returns how many.
  std::size_t copy_worse_than(double price, BookLevel* out, std::size_t max) const;

  // The side's last edits, so a kept view patches what changed instead of reading every level
  // again. The history is the object's own: a copy or a move starts a new one.
  struct Edit {
    double price = 0;  // as given
    double size = 0;   // the level's size after the edit, unless gone
    bool gone = false;
  };
  static constexpr std::size_t kKeptEdits = 32;
  std::uint64_t history() const { return history_.id; }
  std::uint64_t edits() const { return edits_; }
  // Whether every edit after the first `since` is kept (none replaced the whole side).
  bool keeps_edits_since(std::uint64_t since) const { return since <= edits_ && edits_ - since <= kKeptEdits; }
  const Edit& edit(std::uint64_t e) const { return edited_[e % kKeptEdits]; }

  // Adjacent levels best first: a ladder's run of occupied slots (level i at at[i * step]), or the
  // whole sorted form (at null; level i at price[-i], size[-i]).
  struct Run {
    const BookLevel* at = nullptr;
    std::ptrdiff_t step = 0;
    const double* price = nullptr;
    const double* size = nullptr;
    std::size_t len = 0;
    void skip(std::size_t k);
  };
  // Runs best first, word by word through a ladder's bitmap; len 0 after the last. A run is
  // followed into the next word only while it is shorter than `want`.
  class RunCursor {
   public:
    explicit RunCursor(const OrderBookSide& side);
    Run next(std::size_t want);

   private:
    const OrderBookSide& side_;
    std::size_t w_ = 0;
    std::uint64_t bits_ = 0;
    bool array_left_ = false;
  };

  // Calls f(BookLevel) best first while it returns true.
  template <class F>
  void for_each_best_first(F&& f) const;

  // Sum of sizes with lo <= price < hi.
  double sum_in(double lo, double hi) const;

  // Raw edits without totals; book writers go through order_book_apply_level / order_book_replace.
  std::optional<double> erase(double price);                // removed size
  std::optional<double> upsert(double price, double size);  // previous size
  // Returns the sum of the sizes, added worst first.
  double assign_sorted_best_first(std::span<const BookLevel> levels);

  // Price step of the ladder; 0 or an unusable step leaves the step to be inferred from the levels.
  void set_tick(double tick);
  double tick() const { return ladder_ ? tick_ : 0.0; }
  double tick_hint() const { return tick_hint_; }  // the step given, 0 when none
  bool is_ladder() const { return ladder_; }

  // Widest span of a ladder, in slots (16 bytes each); a wider side stays a sorted array.
  static constexpr std::size_t kMaxLadderSlots = std::size_t{1} << 18;
  // A sorted side of this many levels tries the ladder with a step inferred from its prices.
  static constexpr std::size_t kLadderTryLevels = 32;

 private:
  // Storage order: worse before better. Bids ascend by price, asks descend.
  bool before(double a, double b) const { return bids_ ? PriceLess{}(a, b) : PriceLess{}(b, a); }
  std::size_t lower_bound(double price) const;
  std::optional<double> sorted_upsert(double price, double size);

  // Ladder slot of a price relative to base_, or false when the price has no slot index.
  bool slot_index(double price, std::int64_t& index) const;
  bool occupied(std::size_t s) const { return (occ_[s >> 6] >> (s & 63)) & 1; }
  // Next occupied slot worse than s (exclusive), or npos.
  std::size_t next_worse(std::size_t s) const;
  std::size_t next_occupied_up(std::size_t from) const;     // first occupied >= from, or npos
  std::size_t next_occupied_down(std::size_t below) const;  // last occupied < below, or npos
  bool try_ladder(double tick);                             // sorted -> ladder; false leaves the side sorted
  // A ladder straight from clean best-first levels, with the step given (> 0) or inferred from
  // them; total gets their sizes summed worst first. False leaves the side to be made sorted.
  bool build_ladder(std::span<const BookLevel> levels, double tick, double& total);
  enum class Build : std::uint8_t { done, misfit, failed };  // misfit: a finer step may fit
  Build build_ladder_with(std::span<const BookLevel> levels, double tick, bool fit, double& total);
  // The sorted form's way back: with a step known, the levels that keep the side sorted are
  // counted edit by edit, and once none are left the ladder is rebuilt.
  void start_return_watch(double tick);
  std::size_t unslotted(std::size_t i) const;               // 1 when level i has no slot
  std::size_t sharing(std::size_t i, std::size_t j) const;  // 1 when levels i and j share a slot
  void note_inserted(std::size_t i);
  void note_erasing(std::size_t i);
  void maybe_return();
  void note_edit(double price, double size, bool gone) { edited_[edits_++ % kKeptEdits] = {price, size, gone}; }
  void note_replaced() { edits_ += kKeptEdits + 1; }
  void to_sorted();  // ladder -> sorted, same levels
  bool grow_to(std::int64_t index);
  static double infer_tick(std::span<const double> prices);

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  bool bids_;
  // Sorted form.
  std::vector<double> prices_;
  std::vector<double> sizes_;
  // Ladder form.
  bool ladder_ = false;
  bool ladder_failed_ = false;  // no retry before the next snapshot or step but the watch's
  bool watch_return_ = false;
  std::size_t clashes_ = 0;  // while watching: levels without a slot and neighbours sharing one
  std::size_t edits_since_fall_ = 0;
  double tick_hint_ = 0;
  double tick_ = 0;
  std::int64_t base_ = 0;  // step index of slot 0
  std::vector<BookLevel> slots_;
  std::vector<std::uint64_t> occ_;
  std::size_t count_ = 0;
  std::size_t best_ = 0;  // valid when count_ > 0
  // Edits.
  struct History {
    std::uint64_t id = fresh();
    History() = default;
    History(const History&) : id(fresh()) {}
    History(History&& o) noexcept : id(fresh()) { o.id = fresh(); }
    History& operator=(const History&) {
      id = fresh();
      return *this;
    }
    History& operator=(History&& o) noexcept {
      id = fresh();
      o.id = fresh();
      return *this;
    }
    static std::uint64_t fresh();
  };
  History history_;
  std::uint64_t edits_ = 0;
  std::array<Edit, kKeptEdits> edited_{};  // edit e at e % kKeptEdits
};

template <class F>
void OrderBookSide::for_each_best_first(F&& f) const {
  if (!ladder_) {
    for (std::size_t i = prices_.size(); i-- > 0;)
      if (!f(BookLevel{prices_[i], sizes_[i]})) return;
    return;
  }
  if (count_ == 0) return;
  for (std::size_t s = best_; s != npos; s = next_worse(s))
    if (!f(slots_[s])) return;
}

struct OrderBook {
  OrderBookSide bids{true};
  OrderBookSide asks{false};
  double bid_total = 0;
  double ask_total = 0;
  std::uint64_t last_update_id = 0;
};

// The instrument's price step, where known: both sides index their levels by it. Without it each
// side infers a step from its levels.
void order_book_set_tick_size(OrderBook& book, double tick);

// side 0 = bids, 1 = asks. Size exactly 0 removes the level; any other size (negative and NaN
// included) sets it. Totals follow.
void order_book_apply_level(OrderBook& book, int side, double price, double size);

// Resets both sides to the given levels (sizes > 0 only; a repeated price keeps the later size).
void order_book_replace(OrderBook& book, std::span<const BookLevel> bid_levels, std::span<const BookLevel> ask_levels,
                        std::uint64_t last_update_id);

// A panel's depth (up to 64 levels a side) fits in the view itself, so a fresh view allocates
// nothing; deeper views spill to the heap. The lists are filled up to 32 bytes a store, and
// stores across cache lines made the whole view about a fifth slower: entries start on 32 bytes.
inline constexpr std::size_t kBookViewInlineLevels = 64;
inline constexpr std::size_t kBookViewAlign = 32;
using BookViewLevels = kit::InlineList<BookLevel, kBookViewInlineLevels, kBookViewAlign>;
using BookViewSums = kit::InlineList<double, kBookViewInlineLevels, kBookViewAlign>;

struct BookView {
  std::optional<double> best_bid;
  std::optional<double> best_ask;
  std::optional<double> mid;
  std::optional<double> spread;
  BookViewLevels bids;  // best first
  BookViewLevels asks;  // best first
  BookViewSums bid_cumulative;
  BookViewSums ask_cumulative;
  double bid_total = 0;  // whole book
  double ask_total = 0;
  double max_size = 0;  // over the listed levels
  float bid_share = 0.5f;
  bool empty = true;
  // What the lists were read from: the next read of the same book at the same depth patches the
  // few levels edited since instead of reading them all again. A caller that edits the lists
  // resets it.
  struct Source {
    std::uint64_t bids = 0, asks = 0;  // the sides' histories; 0 for none
    std::uint64_t bid_edits = 0, ask_edits = 0;
    std::size_t n = 0;
  } source;
};

BookView order_book_top_levels(const OrderBook& book, std::size_t n);
// The same into a view the caller keeps, reusing its lists' capacity.
void order_book_top_levels_into(BookView& view, const OrderBook& book, std::size_t n);
// The same without the copy loop chosen for the processor (the path of processors without AVX2),
// callable so that every machine checks its results too.
void order_book_top_levels_into_portable(BookView& view, const OrderBook& book, std::size_t n);

// Levels merged into groups of `step`: bids at floor(price / step) * step, asks at the ceiling,
// so each group shows the price an order inside it would not improve on. step <= 0 gives the
// ungrouped view.
BookView order_book_grouped_levels(const OrderBook& book, double step, std::size_t n);
void order_book_grouped_levels_into(BookView& view, const OrderBook& book, double step, std::size_t n);

struct LadderRow {
  double price = 0;
  double bid_size = 0;
  double ask_size = 0;
  friend bool operator==(const LadderRow&, const LadderRow&) = default;
};

// 2 * half_rows rows around mid on the tick grid, highest price first.
std::vector<LadderRow> dom_ladder_rows(const OrderBook& book, double mid, double tick, std::size_t half_rows);

// The built-in price step of a well-known coin or its USDT pair; none for any other symbol.
std::optional<float> builtin_tick_size(std::string_view symbol);
// Default price step of a symbol for heatmap rows and the ladder: the built-in step, else 0.01.
float default_tick_size(std::string_view symbol);

}  // namespace korvane::market
