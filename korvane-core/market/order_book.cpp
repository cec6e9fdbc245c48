#include "korvane-core/market/order_book.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>

// The top-levels view has a path for processors with AVX2, chosen at run time.
#if defined(__GNUC__) && defined(__x86_64__)
#define KORVANE_BOOK_AVX2 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::market {

namespace {

// Round to nearest (ties to even) by the add-and-subtract trick: monotone in its input, so a
// higher price never lands in a lower slot, and no library call on the update path.
constexpr double kBookRoundMagic = 6755399441055744.0;  // 1.5 * 2^52
constexpr double kBookIndexLimit = 1125899906842624.0;  // 2^50: slot indices stay exact

// q to the nearest whole number (ties to even), for |q| below the index limit.
double round_whole(double q) { return (q + kBookRoundMagic) - kBookRoundMagic; }

// An inferred step fits a price when price / step is this close to a whole number.
constexpr double kBookOnGrid = 1e-6;
// Inferred steps are the powers of ten from 1 down to this one.
constexpr int kBookFinestStepExponent = -10;

bool on_inferred_grid(double q) {
  return std::abs(q) < kBookIndexLimit && std::abs(q - std::nearbyint(q)) <= kBookOnGrid;
}

// Slots for a ladder whose levels cover `needed` of them: room for as much again, in powers of two.
std::size_t ladder_span(std::uint64_t needed) {
  std::size_t span = 4096;
  while (span < 2 * needed && span < OrderBookSide::kMaxLadderSlots) span *= 2;
  return span;
}

// The slot index price / tick rounds to, from price * (1 / tick) in place of the division: true
// only when the product is below the bound and within tol of a whole number. The product is
// within 3 units in the last place of the quotient (the reciprocal's rounding, the product's and
// the quotient's own): under 2^-21 below 2^30 and 2^-11 below 2^40, so the callers' tolerances
// leave the quotient rounding to the same number.
struct NearSlot {
  double bound, tol;
};
constexpr NearSlot kNearSlotOfStep{0x1p40, 0.25};
constexpr NearSlot kNearSlotOnGrid{0x1p30, kBookOnGrid - 0x1p-21};

bool near_slot(double price, double inverse, NearSlot near, std::int64_t& index) {
  const double q = price * inverse;
  if (!(std::abs(q) < near.bound)) return false;  // NaN and infinities too
  const double r = round_whole(q);
  if (!(std::abs(q - r) <= near.tol)) return false;
  index = static_cast<std::int64_t>(r);
  return true;
}

// Which of the eight levels q[0..7] are before the key, as bits 0..7.
template <bool kBids>
unsigned before_mask8(const double* q, double x) {
#if defined(__SSE2__)
  const __m128d key = _mm_set1_pd(x);
  // Bids: p < x. Asks: !(p <= x), true on NaN.
  auto cmp = [key](const double* at) {
    const __m128d v = _mm_loadu_pd(at);
    return static_cast<unsigned>(_mm_movemask_pd(kBids ? _mm_cmplt_pd(v, key) : _mm_cmpnle_pd(v, key)));
  };
  return cmp(q) | cmp(q + 2) << 2 | cmp(q + 4) << 4 | cmp(q + 6) << 6;
#else
  unsigned m = 0;
  for (unsigned j = 0; j < 8; ++j) m |= static_cast<unsigned>(kBids ? q[j] < x : !(q[j] <= x)) << j;
  return m;
#endif
}

// How many of the 16 levels q[0], q[-8], ..., q[-120] are not before the key.
template <bool kBids>
unsigned not_before_count16(const double* q, double x) {
#if defined(__SSE2__)
  const __m128d key = _mm_set1_pd(x);
  __m128i count = _mm_setzero_si128();
  for (int j = 0; j < 16; j += 2) {
    const __m128d v = _mm_loadh_pd(_mm_load_sd(q - 8 * j), q - 8 * (j + 1));
    // Bids: !(p < x), true on NaN. Asks: p <= x. A true lane is all ones, -1 as an integer.
    count = _mm_sub_epi64(count, _mm_castpd_si128(kBids ? _mm_cmpnlt_pd(v, key) : _mm_cmple_pd(v, key)));
  }
  return static_cast<unsigned>(_mm_cvtsi128_si64(count) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(count, count)));
#else
  unsigned c = 0;
  for (int j = 0; j < 16; ++j) c += kBids ? !(q[-8 * j] < x) : q[-8 * j] <= x;
  return c;
#endif
}

// First index whose level is not before the number x (before(p) is p < x on bids and !(p <= x) on
// asks, a NaN level sorting after every number), where before holds for a prefix. Updates land
// near the touch (the back) far more often than deep in the book, at a depth that varies update
// to update: the last 128 levels are taken as 16 blocks of eight, the block holding the answer is
// found by counting the blocks whose first level is not before x, and eight compares within it
// give the index, with no branch that depends on the depth. A binary search with conditional
// moves takes the rest.
template <bool kBids>
std::size_t lower_bound_of_number(const std::vector<double>& prices, double x) {
  constexpr std::size_t kNearTouch = 128;
  const double* const p = prices.data();
  std::size_t n = prices.size();
  if (n >= kNearTouch) {
    const std::size_t far = not_before_count16<kBids>(p + n - 8, x);
    if (far < 16) {
      // Block `far` starts with a level before x, so its mask has bit 0 set.
      const std::size_t start = n - 8 * (far + 1);
      return start + static_cast<std::size_t>(32 - __builtin_clz(before_mask8<kBids>(p + start, x)));
    }
    n -= kNearTouch;
  } else {
    for (; n >= 8; n -= 8) {
      const unsigned m = before_mask8<kBids>(p + n - 8, x);
      if (m != 0) return n - 8 + static_cast<std::size_t>(32 - __builtin_clz(m));
    }
  }
  if (n == 0) return 0;
  auto before = [x](double v) { return kBids ? v < x : !(v <= x); };
  const double* base = p;
  while (n > 1) {
    const std::size_t half = n / 2;
    base = before(base[half]) ? base + half : base;
    n -= half;
  }
  return static_cast<std::size_t>(base - p) + (before(*base) ? 1 : 0);
}

}  // namespace

std::size_t OrderBookSide::lower_bound(double price) const {
  if (price != price) {
    auto it =
        std::lower_bound(prices_.begin(), prices_.end(), price, [this](double a, double b) { return before(a, b); });
    return static_cast<std::size_t>(it - prices_.begin());
  }
  return bids_ ? lower_bound_of_number<true>(prices_, price) : lower_bound_of_number<false>(prices_, price);
}

bool OrderBookSide::slot_index(double price, std::int64_t& index) const {
  const double q = price / tick_;
  if (!(q > -kBookIndexLimit && q < kBookIndexLimit)) return false;  // NaN and infinities too
  index = static_cast<std::int64_t>(round_whole(q));
  return true;
}

std::size_t OrderBookSide::next_occupied_up(std::size_t from) const {
  std::size_t w = from >> 6;
  if (w >= occ_.size()) return npos;
  std::uint64_t bits = occ_[w] & (~std::uint64_t{0} << (from & 63));
  for (;;) {
    if (bits) return (w << 6) + static_cast<std::size_t>(__builtin_ctzll(bits));
    if (++w >= occ_.size()) return npos;
    bits = occ_[w];
  }
}

std::size_t OrderBookSide::next_occupied_down(std::size_t below) const {
  if (below == 0) return npos;
  const std::size_t last = below - 1;
  std::size_t w = last >> 6;
  const unsigned shift = 63 - static_cast<unsigned>(last & 63);
  std::uint64_t bits = occ_[w] & (~std::uint64_t{0} >> shift);
  for (;;) {
    if (bits) return (w << 6) + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
    if (w-- == 0) return npos;
    bits = occ_[w];
  }
}

std::size_t OrderBookSide::next_worse(std::size_t s) const {
  return bids_ ? next_occupied_down(s) : next_occupied_up(s + 1);
}

void OrderBookSide::Run::skip(std::size_t k) {
  len -= k;
  if (at) {
    at += static_cast<std::ptrdiff_t>(k) * step;
  } else {
    price -= k;
    size -= k;
  }
}

OrderBookSide::RunCursor::RunCursor(const OrderBookSide& side) : side_(side) {
  if (!side.ladder_) {
    array_left_ = !side.prices_.empty();
    return;
  }
  if (side.count_ == 0) {
    w_ = side.bids_ ? 0 : side.occ_.size();
    return;
  }
  const std::size_t b = side.best_;
  w_ = b >> 6;
  bits_ = side.occ_[w_] & (side.bids_ ? ~std::uint64_t{0} >> (63 - (b & 63)) : ~std::uint64_t{0} << (b & 63));
}

OrderBookSide::Run OrderBookSide::RunCursor::next(std::size_t want) {
  const OrderBookSide& s = side_;
  if (!s.ladder_) {
    if (!array_left_) return {};
    array_left_ = false;
    const std::size_t n = s.prices_.size();
    return {nullptr, 0, s.prices_.data() + n - 1, s.sizes_.data() + n - 1, n};
  }
  // Levels near the touch sit in a few words, and runs of adjacent levels (the usual book near
  // the touch) go out whole.
  while (bits_ == 0) {
    if (s.bids_) {
      if (w_ == 0) return {};
      --w_;
    } else {
      if (w_ + 1 >= s.occ_.size()) return {};
      ++w_;
    }
    bits_ = s.occ_[w_];
  }
  // A run that reaches the edge of its word goes on into the next one while that one continues
  // it, so a book without gaps is one run.
  const BookLevel* const word = s.slots_.data() + (w_ << 6);
  if (s.bids_) {
    // The highest run of set bits: [low, top].
    const unsigned top = 63 - static_cast<unsigned>(__builtin_clzll(bits_));
    const std::uint64_t below_run = ~bits_ & (top == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (top + 1)) - 1);
    const unsigned low = below_run == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(below_run));
    bits_ &= low == 0 ? 0 : (std::uint64_t{1} << low) - 1;
    std::size_t len = top - low + 1;
    while (bits_ == 0 && low == 0 && len < want && w_ > 0 && (s.occ_[w_ - 1] >> 63) != 0) {
      const std::uint64_t next = s.occ_[--w_];
      const unsigned ones = next == ~std::uint64_t{0} ? 64 : static_cast<unsigned>(__builtin_clzll(~next));
      len += ones;
      if (ones < 64) bits_ = next & ((std::uint64_t{1} << (64 - ones)) - 1);
    }
    return {word + top, -1, nullptr, nullptr, len};
  }
  // The lowest run of set bits: [low, end).
  const unsigned low = static_cast<unsigned>(__builtin_ctzll(bits_));
  const std::uint64_t above = ~(bits_ | ((std::uint64_t{1} << low) - 1));
  const unsigned end = above == 0 ? 64 : static_cast<unsigned>(__builtin_ctzll(above));
  bits_ &= end == 64 ? 0 : ~((std::uint64_t{1} << end) - 1);
  std::size_t len = end - low;
  bool at_edge = end == 64;
  while (at_edge && len < want && w_ + 1 < s.occ_.size() && (s.occ_[w_ + 1] & 1) != 0) {
    const std::uint64_t next = s.occ_[++w_];
    const unsigned ones = next == ~std::uint64_t{0} ? 64 : static_cast<unsigned>(__builtin_ctzll(~next));
    len += ones;
    at_edge = ones == 64;
    if (!at_edge) bits_ = next & ~((std::uint64_t{1} << ones) - 1);
  }
  return {word + low, 1, nullptr, nullptr, len};
}

namespace {

// A run's levels by position, for loops that take either form. A ladder's run goes one slot
// at a time, up (asks) or down (bids).
template <int kStep>
struct SlotRun {
  const BookLevel* at;
  BookLevel operator[](std::size_t i) const { return at[kStep * static_cast<std::ptrdiff_t>(i)]; }
#if defined(__SSE2__)
  __m128d load(std::size_t i) const { return _mm_loadu_pd(&at[kStep * static_cast<std::ptrdiff_t>(i)].price); }
#endif
#if defined(KORVANE_BOOK_AVX2)
  // Levels i and i + 1, in that order.
  [[gnu::target("avx2"), gnu::always_inline]] __m256d load2(std::size_t i) const {
    const auto k = static_cast<std::ptrdiff_t>(i);
    if constexpr (kStep > 0) return _mm256_loadu_pd(&at[k].price);
    return _mm256_permute4x64_pd(_mm256_loadu_pd(&at[-k - 1].price), 0x4e);
  }
#endif
};
struct ArrayRun {
  const double* price;
  const double* size;
  BookLevel operator[](std::size_t i) const {
    const auto back = -static_cast<std::ptrdiff_t>(i);
    return {price[back], size[back]};
  }
#if defined(__SSE2__)
  __m128d load(std::size_t i) const {
    const auto back = -static_cast<std::ptrdiff_t>(i);
    return _mm_loadh_pd(_mm_load_sd(price + back), size + back);
  }
#endif
#if defined(KORVANE_BOOK_AVX2)
  [[gnu::target("avx2"), gnu::always_inline]] __m256d load2(std::size_t i) const {
    const auto back = -static_cast<std::ptrdiff_t>(i) - 1;
    const __m128d p = _mm_loadu_pd(price + back), s = _mm_loadu_pd(size + back);  // levels i + 1, i
    return _mm256_set_m128d(_mm_unpacklo_pd(p, s), _mm_unpackhi_pd(p, s));
  }
#endif
};

template <class F>
void visit_run(const OrderBookSide::Run& r, F&& f) {
  if (!r.at)
    f(ArrayRun{r.price, r.size});
  else if (r.step > 0)
    f(SlotRun<1>{r.at});
  else
    f(SlotRun<-1>{r.at});
}

}  // namespace

BookLevel OrderBookSide::level(std::size_t k) const {
  if (!ladder_) {
    std::size_t i = prices_.size() - 1 - k;
    return {prices_[i], sizes_[i]};
  }
  std::size_t s = best_;
  while (k-- > 0) s = next_worse(s);
  return slots_[s];
}

std::optional<double> OrderBookSide::find(double price) const {
  if (auto l = find_level(price)) return l->size;
  return std::nullopt;
}

std::optional<BookLevel> OrderBookSide::find_level(double price) const {
  if (ladder_) {
    std::int64_t idx = 0;
    if (!slot_index(price, idx)) return std::nullopt;
    const std::int64_t s = idx - base_;
    if (s < 0 || s >= static_cast<std::int64_t>(slots_.size())) return std::nullopt;
    const auto u = static_cast<std::size_t>(s);
    if (!occupied(u) || slots_[u].price != price) return std::nullopt;
    return slots_[u];
  }
  std::size_t i = lower_bound(price);
  if (i < prices_.size() && !before(price, prices_[i])) return BookLevel{prices_[i], sizes_[i]};
  return std::nullopt;
}

std::size_t OrderBookSide::copy_worse_than(double price, BookLevel* out, std::size_t max) const {
  std::size_t k = 0;
  if (!ladder_) {
    // Storage is worse first: the levels before the price's place.
    for (std::size_t i = lower_bound(price); i-- > 0 && k < max;) out[k++] = {prices_[i], sizes_[i]};
    return k;
  }
  if (count_ == 0 || max == 0) return 0;
  std::int64_t idx = 0;
  std::size_t s = npos;  // the first slot to look at, worse ones after it
  if (slot_index(price, idx)) {
    const std::int64_t rel = idx - base_, n = static_cast<std::int64_t>(slots_.size());
    if (rel >= 0 && rel < n) {
      const auto u = static_cast<std::size_t>(rel);
      // The price's own slot may hold a neighbour on either side of it.
      s = occupied(u) && before(slots_[u].price, price) ? u : next_worse(u);
    } else if (bids_ ? rel >= n : rel < 0) {
      s = best_;  // every level is worse
    }
  } else if (bids_ ? price != price || price > 0 : price < 0) {
    s = best_;  // beyond every level on the better side (NaN is above every number)
  }
  for (; s != npos && k < max; s = next_worse(s)) out[k++] = slots_[s];
  return k;
}

std::uint64_t OrderBookSide::History::fresh() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

double OrderBookSide::sum_in(double lo, double hi) const {
  PriceLess less;
  double sum = 0;
  if (ladder_) {
    // Slots are in price order; a slot or two beyond each end covers rounding at the edges.
    if (lo != lo || count_ == 0) return 0;  // nothing is at or above NaN on a ladder
    const double n = static_cast<double>(slots_.size());
    const double b = static_cast<double>(base_);
    auto clamp_slot = [n](double s) { return s <= 0 ? 0.0 : (s >= n ? n : s); };
    const double from = clamp_slot(std::floor(lo / tick_) - b - 1);
    const double to = hi != hi ? n : clamp_slot(std::ceil(hi / tick_) - b + 2);
    for (std::size_t s = next_occupied_up(static_cast<std::size_t>(from)); s < static_cast<std::size_t>(to);
         s = next_occupied_up(s + 1)) {
      const double p = slots_[s].price;
      if (!less(p, lo) && less(p, hi)) sum += slots_[s].size;
    }
    return sum;
  }
  // Walk [lo, hi) in ascending price order, whichever way the side is stored.
  if (bids_) {
    for (auto it = std::lower_bound(prices_.begin(), prices_.end(), lo, less); it != prices_.end() && less(*it, hi);
         ++it)
      sum += sizes_[static_cast<std::size_t>(it - prices_.begin())];
  } else {
    for (auto it = std::lower_bound(prices_.rbegin(), prices_.rend(), lo, less); it != prices_.rend() && less(*it, hi);
         ++it)
      sum += sizes_[static_cast<std::size_t>(prices_.rend() - it - 1)];
  }
  return sum;
}

std::optional<double> OrderBookSide::erase(double price) {
  note_edit(price, 0, true);
  if (ladder_) {
    std::int64_t idx = 0;
    if (!slot_index(price, idx)) return std::nullopt;  // a ladder holds finite prices only
    const std::int64_t s = idx - base_;
    if (s < 0 || s >= static_cast<std::int64_t>(slots_.size())) return std::nullopt;
    const auto u = static_cast<std::size_t>(s);
    if (!occupied(u) || slots_[u].price != price) return std::nullopt;
    const double old = slots_[u].size;
    occ_[u >> 6] &= ~(std::uint64_t{1} << (u & 63));
    if (--count_ > 0 && u == best_) best_ = next_worse(u);
    return old;
  }
  std::size_t i = lower_bound(price);
  if (i >= prices_.size() || before(price, prices_[i])) return std::nullopt;
  double old = sizes_[i];
  if (watch_return_) note_erasing(i);
  prices_.erase(prices_.begin() + static_cast<std::ptrdiff_t>(i));
  sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(i));
  if (watch_return_) maybe_return();
  return old;
}

std::optional<double> OrderBookSide::sorted_upsert(double price, double size) {
  std::size_t i = lower_bound(price);
  if (i < prices_.size() && !before(price, prices_[i])) {
    double old = sizes_[i];
    sizes_[i] = size;
    if (watch_return_) maybe_return();
    return old;
  }
  prices_.insert(prices_.begin() + static_cast<std::ptrdiff_t>(i), price);
  sizes_.insert(sizes_.begin() + static_cast<std::ptrdiff_t>(i), size);
  if (watch_return_) {
    note_inserted(i);
    maybe_return();
  } else if (prices_.size() >= kLadderTryLevels && !ladder_failed_) {
    try_ladder(tick_hint_);
  }
  return std::nullopt;
}

void OrderBookSide::start_return_watch(double tick) {
  if (!(tick > 0)) return;
  tick_ = tick;
  watch_return_ = true;
  edits_since_fall_ = 0;
  clashes_ = 0;
  for (std::size_t i = 0; i < prices_.size(); ++i) clashes_ += unslotted(i) + (i > 0 ? sharing(i - 1, i) : 0);
}

std::size_t OrderBookSide::unslotted(std::size_t i) const {
  std::int64_t idx = 0;
  return slot_index(prices_[i], idx) ? 0 : 1;
}

std::size_t OrderBookSide::sharing(std::size_t i, std::size_t j) const {
  std::int64_t a = 0, b = 0;
  return slot_index(prices_[i], a) && slot_index(prices_[j], b) && a == b ? 1 : 0;
}

void OrderBookSide::note_inserted(std::size_t i) {
  const std::size_t n = prices_.size();
  if (i > 0 && i + 1 < n) clashes_ -= sharing(i - 1, i + 1);
  clashes_ += unslotted(i) + (i > 0 ? sharing(i - 1, i) : 0) + (i + 1 < n ? sharing(i, i + 1) : 0);
}

void OrderBookSide::note_erasing(std::size_t i) {
  const std::size_t n = prices_.size();
  clashes_ -= unslotted(i) + (i > 0 ? sharing(i - 1, i) : 0) + (i + 1 < n ? sharing(i, i + 1) : 0);
  if (i > 0 && i + 1 < n) clashes_ += sharing(i - 1, i + 1);
}

void OrderBookSide::maybe_return() {
  ++edits_since_fall_;
  if (clashes_ != 0 || prices_.empty()) return;
  // No clash: every price has a slot, and the ends bound the span.
  std::int64_t a = 0, b = 0;
  slot_index(prices_.front(), a);
  slot_index(prices_.back(), b);
  const auto needed = static_cast<std::uint64_t>(a < b ? b - a : a - b) + 1;
  // Half the widest span, so a side near the limit does not flip at every far level.
  if (needed > kMaxLadderSlots / 2) return;
  // A rebuild costs the levels and the slots; it waits for as many edits (a sixteenth of the
  // slots, the ladder's smallest span at least), so a level that flips the form costs O(1) an edit.
  const std::uint64_t slots = std::max<std::uint64_t>(4096, 2 * needed);
  if (edits_since_fall_ < std::max<std::uint64_t>(prices_.size(), slots / 16)) return;
  if (try_ladder(tick_)) {
    watch_return_ = false;
    ladder_failed_ = false;
  } else {
    edits_since_fall_ = 0;
  }
}

std::optional<double> OrderBookSide::upsert(double price, double size) {
  note_edit(price, size, false);
  if (!ladder_) return sorted_upsert(price, size);
  std::int64_t idx = 0;
  auto in_span = [&] { return idx >= base_ && idx - base_ < static_cast<std::int64_t>(slots_.size()); };
  if (slot_index(price, idx) && (in_span() || grow_to(idx))) {
    {
      const auto u = static_cast<std::size_t>(idx - base_);
      std::uint64_t& word = occ_[u >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (u & 63);
      if (word & bit) {
        if (slots_[u].price == price) {  // -0 and 0 are one key, as in the sorted form
          const double old = slots_[u].size;
          slots_[u].size = size;
          return old;
        }
        // Two prices in one slot: the step does not fit these prices.
      } else {
        word |= bit;
        slots_[u] = {price, size};
        if (count_++ == 0 || (bids_ ? u > best_ : u < best_)) best_ = u;
        return std::nullopt;
      }
    }
  }
  to_sorted();
  ladder_failed_ = true;
  start_return_watch(tick_);
  return sorted_upsert(price, size);
}

bool OrderBookSide::grow_to(std::int64_t index) {
  // Occupied span after the insert, then room for as much again around it.
  std::int64_t lo = index, hi = index;
  if (count_ > 0) {
    const std::size_t first = next_occupied_up(0);
    const std::size_t last = next_occupied_down(slots_.size());
    lo = std::min(lo, base_ + static_cast<std::int64_t>(first));
    hi = std::max(hi, base_ + static_cast<std::int64_t>(last));
  }
  const auto needed = static_cast<std::uint64_t>(hi - lo) + 1;
  if (needed > kMaxLadderSlots) return false;
  const std::size_t span = ladder_span(needed);
  const std::int64_t new_base = lo - static_cast<std::int64_t>((span - needed) / 2);
  std::vector<BookLevel> slots(span);
  std::vector<std::uint64_t> occ(span / 64);
  const std::int64_t shift = base_ - new_base;
  for (std::size_t s = next_occupied_up(0); s != npos; s = next_occupied_up(s + 1)) {
    const auto t = static_cast<std::size_t>(static_cast<std::int64_t>(s) + shift);
    slots[t] = slots_[s];
    occ[t >> 6] |= std::uint64_t{1} << (t & 63);
  }
  if (count_ > 0) best_ = static_cast<std::size_t>(static_cast<std::int64_t>(best_) + shift);
  slots_ = std::move(slots);
  occ_ = std::move(occ);
  base_ = new_base;
  return true;
}

void OrderBookSide::to_sorted() {
  prices_.clear();
  sizes_.clear();
  prices_.reserve(count_);
  sizes_.reserve(count_);
  // Storage order is worse first: bids ascend by slot, asks descend.
  if (bids_) {
    for (std::size_t s = next_occupied_up(0); s != npos; s = next_occupied_up(s + 1)) {
      prices_.push_back(slots_[s].price);
      sizes_.push_back(slots_[s].size);
    }
  } else {
    for (std::size_t s = next_occupied_down(slots_.size()); s != npos; s = next_occupied_down(s)) {
      prices_.push_back(slots_[s].price);
      sizes_.push_back(slots_[s].size);
    }
  }
  ladder_ = false;
  slots_ = {};
  occ_ = {};
  count_ = 0;
}

double OrderBookSide::infer_tick(std::span<const double> prices) {
  // The coarsest power of ten up to 1 every price sits on (exchanges quote on decimal steps): 100.5,
  // 44 and 12.5 read as 0.1 whatever their gaps. A step finer than the exchange's only costs
  // slots; none fits (binary fractions, noise): no ladder.
  if (prices.empty()) return 0;
  for (int k = 0; k >= kBookFinestStepExponent; --k) {
    const double tick = std::pow(10.0, k);
    if (std::all_of(prices.begin(), prices.end(), [tick](double p) { return on_inferred_grid(p / tick); })) return tick;
  }
  return 0;
}

bool OrderBookSide::try_ladder(double tick) {
  if (!(tick > 0 && std::isfinite(tick))) tick = infer_tick(prices_);
  if (!(tick > 0)) {
    // As for any other misfit: inferring again at every insert cost a pass over the levels each.
    ladder_failed_ = true;
    return false;
  }
  tick_ = tick;
  const std::size_t n = prices_.size();
  // The slots are worked out twice rather than kept: a list of them was a fresh block per snapshot.
  std::int64_t first = 0, last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t at = 0;
    if (!slot_index(prices_[i], at) || (i > 0 && at == last)) {
      ladder_failed_ = true;
      return false;
    }
    if (i == 0) first = at;
    last = at;
  }
  const std::int64_t lo = std::min(first, last), hi = std::max(first, last);
  const auto needed = static_cast<std::uint64_t>(hi - lo) + 1;
  if (needed > kMaxLadderSlots) {
    ladder_failed_ = true;
    return false;
  }
  const std::size_t span = ladder_span(needed);
  base_ = lo - static_cast<std::int64_t>((span - needed) / 2);
  slots_.assign(span, BookLevel{});
  occ_.assign(span / 64, 0);
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t at = 0;
    slot_index(prices_[i], at);
    const auto s = static_cast<std::size_t>(at - base_);
    slots_[s] = {prices_[i], sizes_[i]};
    occ_[s >> 6] |= std::uint64_t{1} << (s & 63);
  }
  count_ = n;
  if (n > 0) best_ = static_cast<std::size_t>(last - base_);  // storage order ends at the best
  ladder_ = true;
  prices_.clear();
  sizes_.clear();
  return true;
}

void OrderBookSide::set_tick(double tick) {
  const double hint = tick > 0 && std::isfinite(tick) ? tick : 0;
  if (hint > 0 && hint == tick_hint_) return;  // each snapshot names the step again
  note_replaced();
  tick_hint_ = hint;
  if (ladder_) to_sorted();
  ladder_failed_ = false;
  watch_return_ = false;
  if (tick_hint_ > 0 || prices_.size() >= kLadderTryLevels) try_ladder(tick_hint_);
  if (!ladder_) start_return_watch(tick_hint_);
}

OrderBookSide::Build OrderBookSide::build_ladder_with(std::span<const BookLevel> levels, double tick, bool fit,
                                                      double& total) {
  // The division, as every later edit finds its slot.
  auto exact = [tick, fit](double price, std::int64_t& index) {
    const double q = price / tick;
    if (fit ? !on_inferred_grid(q) : !(q > -kBookIndexLimit && q < kBookIndexLimit)) return false;
    index = static_cast<std::int64_t>(round_whole(q));
    return true;
  };
  const Build misfit = fit ? Build::misfit : Build::failed;
  const std::size_t n = levels.size();
  // Slot indices follow the prices, so the best and the worst level bound the span.
  std::int64_t best = 0, worst = 0;
  if (n > 0 && (!exact(levels[0].price, best) || !exact(levels[n - 1].price, worst))) return misfit;
  const std::int64_t lo = std::min(best, worst), hi = std::max(best, worst);
  const auto needed = static_cast<std::uint64_t>(hi - lo) + 1;
  // A finer step would be wider still.
  if (needed > kMaxLadderSlots) return Build::failed;
  const std::size_t span = ladder_span(needed);
  const std::int64_t base = lo - static_cast<std::int64_t>((span - needed) / 2);
  // The storage stays from snapshot to snapshot and only the bitmap is cleared: a slot is read
  // only where its bit is set.
  if (slots_.size() != span) slots_.resize(span);
  occ_.assign(span / 64, 0);
  BookLevel* const slots = slots_.data();
  std::uint64_t* const occ = occ_.data();
  const double inverse = 1.0 / tick;
  const NearSlot near = fit ? kNearSlotOnGrid : kNearSlotOfStep;
  auto index_of = [&](double price, std::int64_t& index) {
    return near_slot(price, inverse, near, index) || exact(price, index);
  };
  // Worst first, as the totals were always summed; each bitmap word is stored once, when the
  // levels leave it.
  std::size_t word = npos;
  std::uint64_t bits = 0;
  double t = 0;
  auto fill = [&]<bool kBids>() {
    // Bids go up the slots, asks down.
    std::int64_t prev = kBids ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    for (std::size_t k = n; k-- > 0;) {
      const BookLevel l = levels[k];
      std::int64_t at = 0;
      if (!index_of(l.price, at)) return misfit;
      if (kBids ? at <= prev : at >= prev) {
        // Two prices in one slot: no ladder with this step, unless a finer one fits every price.
        for (std::size_t j = k; j-- > 0;)
          if (!index_of(levels[j].price, at)) return misfit;
        return Build::failed;
      }
      prev = at;
      const auto s = static_cast<std::size_t>(at - base);
      if (s >= span) return Build::failed;  // not with indices that follow the prices; kept as a guard
      if ((s >> 6) != word) {
        if (word != npos) occ[word] = bits;
        word = s >> 6;
        bits = 0;
      }
      bits |= std::uint64_t{1} << (s & 63);
      slots[s] = l;
      t += l.size;
    }
    return Build::done;
  };
  const Build b = bids_ ? fill.template operator()<true>() : fill.template operator()<false>();
  if (b != Build::done) return b;
  if (word != npos) occ[word] = bits;
  tick_ = tick;
  base_ = base;
  count_ = n;
  if (n > 0) best_ = static_cast<std::size_t>(best - base);
  ladder_ = true;
  prices_.clear();
  sizes_.clear();
  total = t;
  return Build::done;
}

bool OrderBookSide::build_ladder(std::span<const BookLevel> levels, double tick, double& total) {
  if (tick > 0 && std::isfinite(tick)) return build_ladder_with(levels, tick, false, total) == Build::done;
  if (levels.empty()) return false;
  // The coarsest power of ten that fits every price, as infer_tick finds it.
  for (int k = 0; k >= kBookFinestStepExponent; --k) {
    const Build b = build_ladder_with(levels, std::pow(10.0, k), true, total);
    if (b != Build::misfit) return b == Build::done;
  }
  return false;
}

double OrderBookSide::assign_sorted_best_first(std::span<const BookLevel> levels) {
  note_replaced();
  ladder_ = false;
  count_ = 0;
  // A snapshot is a fresh chance for the ladder: with the known step, else one read from it.
  ladder_failed_ = false;
  watch_return_ = false;
  const std::size_t n = levels.size();
  double total = 0;
  if (tick_hint_ > 0 || n >= kLadderTryLevels) {
    if (build_ladder(levels, tick_hint_, total) || (tick_hint_ > 0 && build_ladder(levels, 0, total))) return total;
    ladder_failed_ = true;
  }
  prices_.resize(n);
  sizes_.resize(n);
  for (std::size_t k = n; k-- > 0;) {
    prices_[n - 1 - k] = levels[k].price;
    sizes_[n - 1 - k] = levels[k].size;
    total += levels[k].size;
  }
  start_return_watch(tick_hint_);
  return total;
}

void order_book_set_tick_size(OrderBook& book, double tick) {
  book.bids.set_tick(tick);
  book.asks.set_tick(tick);
}

void order_book_apply_level(OrderBook& book, int side, double price, double size) {
  OrderBookSide& s = side == 0 ? book.bids : book.asks;
  double& total = side == 0 ? book.bid_total : book.ask_total;
  if (size == 0) {
    if (auto old = s.erase(price)) total -= *old;
    return;
  }
  if (auto old = s.upsert(price, size)) total -= *old;
  total += size;
}

namespace {

// Best-first, de-duplicated (the later input wins), sizes > 0 only. A snapshot comes that way
// already, so it is checked first and then used as it is; otherwise it is cleaned into `scratch`.
std::span<const BookLevel> clean_levels(std::span<const BookLevel> in, bool bids, std::vector<BookLevel>& scratch) {
  PriceLess less;
  auto better = [&](const BookLevel& a, const BookLevel& b) {
    return bids ? less(b.price, a.price) : less(a.price, b.price);
  };
  // Plain compares first, without a branch a level: they hold only between numbers, so a book
  // without NaN needs no other look.
  bool clean = true;
  if (!in.empty()) {
    auto plain = [&]<bool kBids>() {
      bool ok = in[0].size > 0;
      for (std::size_t i = 1; i < in.size(); ++i)
        ok &= (in[i].size > 0) & (kBids ? in[i].price < in[i - 1].price : in[i - 1].price < in[i].price);
      return ok;
    };
    clean = bids ? plain.template operator()<true>() : plain.template operator()<false>();
  }
  if (!clean) {
    clean = true;
    for (std::size_t i = 0; i < in.size() && clean; ++i) clean = in[i].size > 0 && (i == 0 || better(in[i - 1], in[i]));
  }
  if (clean) return in;
  std::vector<BookLevel> v;
  v.reserve(in.size());
  for (const auto& l : in)
    if (l.size > 0) v.push_back(l);
  std::stable_sort(v.begin(), v.end(), better);
  scratch.clear();
  scratch.reserve(v.size());
  for (const auto& l : v) {
    if (!scratch.empty() && !better(scratch.back(), l))
      scratch.back() = l;
    else
      scratch.push_back(l);
  }
  return scratch;
}

}  // namespace

void order_book_replace(OrderBook& book, std::span<const BookLevel> bid_levels, std::span<const BookLevel> ask_levels,
                        std::uint64_t last_update_id) {
  std::vector<BookLevel> scratch;
  const auto bids = clean_levels(bid_levels, true, scratch);
  book.bid_total = book.bids.assign_sorted_best_first(clean_levels(bid_levels, true, scratch));
  book.ask_total = book.asks.assign_sorted_best_first(clean_levels(ask_levels, false, scratch));
  book.last_update_id = last_update_id;
}

namespace {

// Everything but the lists, over whatever the view held before.
void fill_top(BookView& v, const OrderBook& book) {
  v.best_bid.reset();
  v.best_ask.reset();
  v.mid.reset();
  v.spread.reset();
  v.max_size = 0;
  if (!book.bids.empty()) v.best_bid = book.bids.level(0).price;
  if (!book.asks.empty()) v.best_ask = book.asks.level(0).price;
  if (v.best_bid && v.best_ask) {
    v.mid = (*v.best_bid + *v.best_ask) / 2;
    v.spread = *v.best_ask - *v.best_bid;
  }
  v.bid_total = book.bid_total;
  v.ask_total = book.ask_total;
  double sum = book.bid_total + book.ask_total;
  v.bid_share = sum == 0 ? 0.5f : static_cast<float>(book.bid_total / sum);
  v.empty = book.bids.empty() && book.asks.empty();
}

void finish_lists(BookView& v) {
  auto cum = [&](const BookViewLevels& levels, BookViewSums& out) {
    out.resize_for_overwrite(levels.size());
    double run = 0;
    double max_size = v.max_size;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      run += levels[i].size;
      out[i] = run;
      if (levels[i].size > max_size) max_size = levels[i].size;
    }
    v.max_size = max_size;
  };
  cum(v.bids, v.bid_cumulative);
  cum(v.asks, v.ask_cumulative);
}

}  // namespace

namespace {

// Where one side of the view goes, with its running sum and largest size so far.
struct ViewSide {
  BookLevel* level;
  double* cumulative;
  double run = 0;
  double max = 0;
};

// Copies len levels of each side with their running sums in one loop. Each sum is a chain of
// dependent adds, so two chains side by side take the time of one and the copies ride along.
// Each side keeps its own largest size, so no chain waits on the other; `>` skips NaN and keeps
// the first of equal sizes whichever way the maxima combine.
template <class B, class A>
void copy_and_sum_both(B b, A a, std::size_t len, ViewSide& vb, ViewSide& va) {
#if defined(__SSE2__)
  // Lane 0 the bids, lane 1 the asks: one add and one max for both, each lane rounding as alone.
  // Stores bound the loop, so two levels' sums go out as one store per side.
  __m128d run = _mm_set_pd(va.run, vb.run), max = _mm_set_pd(va.max, vb.max);
  auto level = [&](std::size_t i) {
    const __m128d x = b.load(i), y = a.load(i);
    _mm_storeu_pd(&vb.level[i].price, x);
    _mm_storeu_pd(&va.level[i].price, y);
    const __m128d sizes = _mm_unpackhi_pd(x, y);
    run = _mm_add_pd(run, sizes);
    max = _mm_max_pd(sizes, max);  // sizes > max ? sizes : max, lane by lane
    return run;
  };
  std::size_t i = 0;
  for (; i + 2 <= len; i += 2) {
    const __m128d r0 = level(i), r1 = level(i + 1);
    _mm_storeu_pd(vb.cumulative + i, _mm_unpacklo_pd(r0, r1));
    _mm_storeu_pd(va.cumulative + i, _mm_unpackhi_pd(r0, r1));
  }
  if (i < len) {
    level(i);
    _mm_storel_pd(vb.cumulative + i, run);
    _mm_storeh_pd(va.cumulative + i, run);
  }
  const double run_b = _mm_cvtsd_f64(run), run_a = _mm_cvtsd_f64(_mm_unpackhi_pd(run, run));
  const double max_b = _mm_cvtsd_f64(max), max_a = _mm_cvtsd_f64(_mm_unpackhi_pd(max, max));
#else
  double run_b = vb.run, run_a = va.run, max_b = vb.max, max_a = va.max;
  for (std::size_t i = 0; i < len; ++i) {
    const BookLevel x = b[i], y = a[i];
    vb.level[i] = x;
    va.level[i] = y;
    run_b += x.size;
    run_a += y.size;
    vb.cumulative[i] = run_b;
    va.cumulative[i] = run_a;
    max_b = x.size > max_b ? x.size : max_b;
    max_a = y.size > max_a ? y.size : max_a;
  }
#endif
  vb = {vb.level + len, vb.cumulative + len, run_b, max_b};
  va = {va.level + len, va.cumulative + len, run_a, max_a};
}

#if defined(KORVANE_BOOK_AVX2)
// The same with two levels a side per 256-bit load and store: the copies take half the
// instructions, and the adds are the same adds in the same order. The maxima keep one lane per
// level of a pair; every lane starts at a size >= 0 and `>` never takes NaN, so combining the
// pair's lanes gives what one lane would.
template <class B, class A>
[[gnu::target("avx2")]] void copy_and_sum_both_wide(B b, A a, std::size_t len, ViewSide& vb, ViewSide& va) {
  __m128d run = _mm_set_pd(va.run, vb.run);
  __m256d max = _mm256_set_pd(va.max, vb.max, va.max, vb.max);
  // Lane by lane the sums after levels 0 and 2 of a step, to store with those after 1 and 3.
  auto pair = [&](std::size_t i, __m128d & even) __attribute__((target("avx2"), always_inline)) {
    const __m256d x = b.load2(i), y = a.load2(i);
    _mm256_storeu_pd(&vb.level[i].price, x);
    _mm256_storeu_pd(&va.level[i].price, y);
    const __m256d sizes = _mm256_unpackhi_pd(x, y);  // bid i, ask i, bid i + 1, ask i + 1
    max = _mm256_max_pd(sizes, max);
    even = _mm_add_pd(run, _mm256_castpd256_pd128(sizes));
    run = _mm_add_pd(even, _mm256_extractf128_pd(sizes, 1));
  };
  std::size_t i = 0;
  for (; i + 4 <= len; i += 4) {
    __m128d r0, r2;
    pair(i, r0);
    const __m128d r1 = run;
    pair(i + 2, r2);
    const __m256d even = _mm256_set_m128d(r2, r0), odd = _mm256_set_m128d(run, r1);
    _mm256_storeu_pd(vb.cumulative + i, _mm256_unpacklo_pd(even, odd));
    _mm256_storeu_pd(va.cumulative + i, _mm256_unpackhi_pd(even, odd));
  }
  if (i + 2 <= len) {
    __m128d r0;
    pair(i, r0);
    _mm_storeu_pd(vb.cumulative + i, _mm_unpacklo_pd(r0, run));
    _mm_storeu_pd(va.cumulative + i, _mm_unpackhi_pd(r0, run));
    i += 2;
  }
  __m128d max2 = _mm_max_pd(_mm256_extractf128_pd(max, 1), _mm256_castpd256_pd128(max));
  if (i < len) {
    const __m128d x = b.load(i), y = a.load(i);
    _mm_storeu_pd(&vb.level[i].price, x);
    _mm_storeu_pd(&va.level[i].price, y);
    const __m128d sizes = _mm_unpackhi_pd(x, y);
    run = _mm_add_pd(run, sizes);
    max2 = _mm_max_pd(sizes, max2);
    _mm_storel_pd(vb.cumulative + i, run);
    _mm_storeh_pd(va.cumulative + i, run);
  }
  const double run_b = _mm_cvtsd_f64(run), run_a = _mm_cvtsd_f64(_mm_unpackhi_pd(run, run));
  const double max_b = _mm_cvtsd_f64(max2), max_a = _mm_cvtsd_f64(_mm_unpackhi_pd(max2, max2));
  vb = {vb.level + len, vb.cumulative + len, run_b, max_b};
  va = {va.level + len, va.cumulative + len, run_a, max_a};
}
#endif

template <class L>
void copy_and_sum(L l, std::size_t len, ViewSide& v) {
  double run = v.run, max = v.max;
  for (std::size_t i = 0; i < len; ++i) {
    const BookLevel x = l[i];
    v.level[i] = x;
    run += x.size;
    v.cumulative[i] = run;
    max = x.size > max ? x.size : max;
  }
  v = {v.level + len, v.cumulative + len, run, max};
}

// The rest of one side's m levels after the other side ran out.
void copy_and_sum_rest(OrderBookSide::RunCursor& runs, OrderBookSide::Run& r, std::size_t m, ViewSide& v) {
  while (m > 0) {
    if (r.len == 0) r = runs.next(m);
    const std::size_t len = std::min(r.len, m);
    visit_run(r, [&](auto l) { copy_and_sum(l, len, v); });
    r.skip(len);
    m -= len;
  }
}

// One pass over both sides, run by run: a run ends at a gap in either side's levels.
template <bool kWide>
void top_levels_into(BookView& v, const OrderBook& book, std::size_t n) {
  fill_top(v, book);
  std::size_t nb = std::min(n, book.bids.size()), na = std::min(n, book.asks.size());
  v.bids.resize_for_overwrite(nb);
  v.asks.resize_for_overwrite(na);
  v.bid_cumulative.resize_for_overwrite(nb);
  v.ask_cumulative.resize_for_overwrite(na);
  ViewSide vb{v.bids.data(), v.bid_cumulative.data()}, va{v.asks.data(), v.ask_cumulative.data()};
  OrderBookSide::RunCursor bid_runs(book.bids), ask_runs(book.asks);
  OrderBookSide::Run rb, ra;
  while (nb > 0 && na > 0) {
    if (rb.len == 0) rb = bid_runs.next(nb);
    if (ra.len == 0) ra = ask_runs.next(na);
    const std::size_t len = std::min({rb.len, ra.len, nb, na});
    visit_run(rb, [&](auto b) {
      visit_run(ra, [&](auto a) {
#if defined(KORVANE_BOOK_AVX2)
        if constexpr (kWide) return copy_and_sum_both_wide(b, a, len, vb, va);
#endif
        copy_and_sum_both(b, a, len, vb, va);
      });
    });
    rb.skip(len);
    ra.skip(len);
    nb -= len;
    na -= len;
  }
  if (nb > 0) copy_and_sum_rest(bid_runs, rb, nb, vb);
  if (na > 0) copy_and_sum_rest(ask_runs, ra, na, va);
  v.max_size = va.max > vb.max ? va.max : vb.max;
}

// Flattened: the cursors, the best levels and the copies are a few instructions each, and the
// calls around them cost as much as the copying itself at the depth a panel shows.
[[gnu::flatten]] void top_levels_base(BookView& v, const OrderBook& book, std::size_t n) {
  top_levels_into<false>(v, book, n);
}
#if defined(KORVANE_BOOK_AVX2)
[[gnu::flatten, gnu::target("avx2")]] void top_levels_wide(BookView& v, const OrderBook& book, std::size_t n) {
  top_levels_into<true>(v, book, n);
}
#endif

// One side of a kept view brought to the side's levels after its edits since: an edited price at
// or better than the view's last level takes its state now, an edited one below it changes
// nothing, and a full view left short takes the next levels from the side. `first` gets the
// first position that may differ from before; `gone` and `come` the largest sizes that left the
// list and came into it.
struct Patched {
  std::size_t first = 0;
  double gone = 0, come = 0;
};
// Past this many levels edited in its range, a side is cheaper read anew than patched.
constexpr std::size_t kPatchedLevels = 8;
std::optional<Patched> patch_side(const OrderBookSide& side, bool bids, std::uint64_t since, std::size_t n,
                                  BookViewLevels& levels) {
  const std::size_t m = levels.size();
  Patched r{m};
  if (n == 0 || since == side.edits()) return r;
  const bool full = m == n;
  const double last = full ? levels[m - 1].price : 0;
  auto better = [bids](double a, double b) { return bids ? PriceLess{}(b, a) : PriceLess{}(a, b); };
  // `>` skips NaN, as the read's maximum does.
  auto gone = [&](double size) { r.gone = size > r.gone ? size : r.gone; };
  auto come = [&](double size) { r.come = size > r.come ? size : r.come; };
  // Edits come near the touch: a scan from the best level finds their place soonest. `at` tells
  // whether the level there has the price.
  bool at = false;
  auto place = [&](double p) {
    const BookLevel* l = levels.data();
    const std::size_t size = levels.size();
    std::size_t i = 0;
    if (p != p) {
      while (i < size && better(l[i].price, p)) ++i;
      at = i < size && l[i].price != l[i].price;
      return i;
    }
    if (bids) {
      while (i < size && !(l[i].price <= p)) ++i;  // NaN bids come first
    } else {
      while (i < size && l[i].price < p) ++i;
    }
    at = i < size && l[i].price == p;
    return i;
  };
  // The last edit of each price in the view's range, newest first. A nonzero number is stored as
  // given; for 0 (or -0) and NaN the side tells which form it keeps.
  double price[kPatchedLevels], size[kPatchedLevels];  // no zeroing
  bool present[kPatchedLevels];
  std::size_t k = 0;
  for (std::uint64_t e = side.edits(); e-- > since;) {
    const OrderBookSide::Edit& x = side.edit(e);
    if (full && better(last, x.price)) continue;
    bool seen = false;
    for (std::size_t j = 0; j < k; ++j) seen |= !better(price[j], x.price) && !better(x.price, price[j]);
    if (seen) continue;
    if (k == kPatchedLevels) return std::nullopt;
    if (x.price == 0 || x.price != x.price) {
      const std::optional<BookLevel> now = side.find_level(x.price);
      present[k] = now.has_value();
      price[k] = now ? now->price : x.price;
      size[k++] = now ? now->size : 0;
    } else {
      present[k] = !x.gone;
      price[k] = x.price;
      size[k++] = x.size;
    }
  }
  // Changes and removals first, so the list only shrinks; then the new levels, each pushing out
  // the worst of a full list.
  std::size_t added[kPatchedLevels];
  std::size_t n_added = 0;
  for (std::size_t j = 0; j < k; ++j) {
    const std::size_t i = place(price[j]);
    if (at) {
      r.first = std::min(r.first, i);
      gone(levels[i].size);
      if (present[j]) {
        levels[i] = {price[j], size[j]};
        come(size[j]);
      } else {
        std::copy(levels.begin() + i + 1, levels.end(), levels.begin() + i);
        levels.resize_for_overwrite(levels.size() - 1);
      }
    } else if (present[j]) {
      added[n_added++] = j;
    }
  }
  for (std::size_t a = 0; a < n_added; ++a) {
    const BookLevel l{price[added[a]], size[added[a]]};
    const std::size_t i = place(l.price);
    if (i == n) continue;  // below a full list
    r.first = std::min(r.first, i);
    come(l.size);
    if (levels.size() == n) gone(levels[n - 1].size);
    levels.resize_for_overwrite(std::min(levels.size() + 1, n));
    std::copy_backward(levels.begin() + i, levels.end() - 1, levels.end());
    levels[i] = l;
  }
  if (full && levels.size() < n) {
    const std::size_t have = levels.size();
    r.first = std::min(r.first, have);
    levels.resize_for_overwrite(n);
    levels.resize_for_overwrite(have + side.copy_worse_than(last, levels.data() + have, n - have));
    for (std::size_t j = have; j < levels.size(); ++j) come(levels[j].size);
  }
  return r;
}

// The largest of the sizes and 0, in eight chains of compares rather than one.
double largest_size(const BookLevel* l, std::size_t n) {
  double m[8] = {};
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8)
    for (std::size_t c = 0; c < 8; ++c) m[c] = l[k + c].size > m[c] ? l[k + c].size : m[c];
  for (; k < n; ++k) m[0] = l[k].size > m[0] ? l[k].size : m[0];
  for (std::size_t c = 1; c < 8; ++c) m[0] = m[c] > m[0] ? m[c] : m[0];
  return m[0];
}

void keep_source(BookView& v, const OrderBook& book, std::size_t n) {
  v.source = {book.bids.history(), book.asks.history(), book.bids.edits(), book.asks.edits(), n};
}

// The kept view patched when it was read from these sides at this depth, the sides still keep
// every edit since, and few of them fall in its range; false leaves it to be read anew. The sums are redone from the
// first changed position with the same adds in the same order, so the view is the one a fresh read gives.
bool patch_view(BookView& v, const OrderBook& book, std::size_t n) {
  const BookView::Source& src = v.source;
  if (src.n != n || src.bids != book.bids.history() || src.asks != book.asks.history()) return false;
  if (!book.bids.keeps_edits_since(src.bid_edits) || !book.asks.keeps_edits_since(src.ask_edits)) return false;
  const double max_before = v.max_size;
  // A side left half patched is read anew with the other.
  const std::optional<Patched> patched_bids = patch_side(book.bids, true, src.bid_edits, n, v.bids);
  if (!patched_bids) return false;
  const std::optional<Patched> patched_asks = patch_side(book.asks, false, src.ask_edits, n, v.asks);
  if (!patched_asks) return false;
  const Patched &pb = *patched_bids, &pa = *patched_asks;
  std::size_t i = pb.first, j = pa.first;
  const std::size_t nb = v.bids.size(), na = v.asks.size();
  v.bid_cumulative.resize_for_overwrite(nb);
  v.ask_cumulative.resize_for_overwrite(na);
  const BookLevel *bl = v.bids.data(), *al = v.asks.data();
  double *bc = v.bid_cumulative.data(), *ac = v.ask_cumulative.data();
  // Two chains of adds side by side, as the read does.
  double rb = i == 0 ? 0.0 : bc[i - 1], ra = j == 0 ? 0.0 : ac[j - 1];
  for (; i < nb && j < na; ++i, ++j) {
    bc[i] = rb += bl[i].size;
    ac[j] = ra += al[j].size;
  }
  for (; i < nb; ++i) bc[i] = rb += bl[i].size;
  for (; j < na; ++j) ac[j] = ra += al[j].size;
  fill_top(v, book);  // after the adds, so it runs beside their chain
  // The largest size stays unless a size as large left; `>` skips NaN, so maxima combine in any
  // order.
  if (pb.gone < max_before && pa.gone < max_before) {
    const double come = pa.come > pb.come ? pa.come : pb.come;
    v.max_size = come > max_before ? come : max_before;
  } else {
    const double m0 = largest_size(bl, nb), m1 = largest_size(al, na);
    v.max_size = m1 > m0 ? m1 : m0;
  }
  keep_source(v, book, n);
  return true;
}

}  // namespace

void order_book_top_levels_into(BookView& v, const OrderBook& book, std::size_t n) {
  if (patch_view(v, book, n)) return;
#if defined(KORVANE_BOOK_AVX2)
  if (__builtin_cpu_supports("avx2")) {
    top_levels_wide(v, book, n);
  } else
#endif
    top_levels_base(v, book, n);
  keep_source(v, book, n);
}

void order_book_top_levels_into_portable(BookView& v, const OrderBook& book, std::size_t n) {
  if (patch_view(v, book, n)) return;
  top_levels_base(v, book, n);
  keep_source(v, book, n);
}

BookView order_book_top_levels(const OrderBook& book, std::size_t n) {
  BookView v;
  order_book_top_levels_into(v, book, n);
  return v;
}

namespace {

// Bids round down and asks up, so a group's price is never better than a level inside it (an
// order at a grouped ask never crosses to the bid side); a price a hair off a grid line
// (0.3 / 0.1, 999.88 / 0.07) stays on it. The hair is a millionth of a group, fixed: one that
// grew with price / step would reach half a group (BTC at 100,000 in groups of 0.0001) and put
// levels in the nearest group instead. Only where k is so large that the division's own rounding
// exceeds it (a few units in the last place of k) does the hair widen to that.
double book_group_price(double price, double step, bool up) {
  constexpr double kOnGrid = 1e-6;
  const double k = price / step;
  const double r = std::round(k);
  const double hair = std::max(kOnGrid, 4 * std::numeric_limits<double>::epsilon() * std::abs(k));
  if (std::abs(k - r) <= hair) return r * step;
  return (up ? std::ceil(k) : std::floor(k)) * step;
}

}  // namespace

BookView order_book_grouped_levels(const OrderBook& book, double step, std::size_t n) {
  BookView v;
  order_book_grouped_levels_into(v, book, step, n);
  return v;
}

void order_book_grouped_levels_into(BookView& v, const OrderBook& book, double step, std::size_t n) {
  if (!(step > 0)) return order_book_top_levels_into(v, book, n);
  v.source = {};
  fill_top(v, book);
  v.bids.clear();
  v.asks.clear();
  auto group = [&](const OrderBookSide& s, BookViewLevels& out, bool up) {
    PriceLess less;
    s.for_each_best_first([&](const BookLevel& l) {
      double key = book_group_price(l.price, step, up);
      bool same = !out.empty() && !less(out.back().price, key) && !less(key, out.back().price);
      if (same) {
        out.back().size += l.size;
      } else {
        if (out.size() == n) return false;
        out.push_back({key, l.size});
      }
      return true;
    });
  };
  group(book.bids, v.bids, false);
  group(book.asks, v.asks, true);
  finish_lists(v);
}

std::vector<LadderRow> dom_ladder_rows(const OrderBook& book, double mid, double tick, std::size_t half_rows) {
  std::vector<LadderRow> rows;
  if (!(tick > 0) || half_rows == 0) return rows;
  const std::int64_t c = kit::saturating_cast<std::int64_t>(std::round(mid / tick));
  auto sat_add = [](std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
      return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
  };
  const std::int64_t top = sat_add(c, static_cast<std::int64_t>(half_rows) - 1);
  rows.reserve(2 * half_rows);
  for (std::size_t i = 0; i < 2 * half_rows; ++i) {
    double price = static_cast<double>(sat_add(top, -static_cast<std::int64_t>(i))) * tick;
    double lo = price - tick / 2;
    double hi = price + tick / 2;
    rows.push_back({price, book.bids.sum_in(lo, hi), book.asks.sum_in(lo, hi)});
  }
  return rows;
}

std::optional<float> builtin_tick_size(std::string_view symbol) {
  std::string key;
  if (auto b = parse_binance_symbol(symbol))
    key = b->pair;
  else
    key = kit::to_upper(symbol);
  // Steps of well-known coins and their USDT pairs, used until the venue's list gives its own.
  struct Step {
    std::string_view key;
    float step;
  };
  static constexpr Step kSteps[] = {
      {"BTC", 0.01f},       {"BTCUSDT", 0.01f},     {"ETH", 0.01f},       {"ETHUSDT", 0.01f},    {"BNB", 0.01f},
      {"BNBUSDT", 0.01f},   {"LTC", 0.01f},         {"LTCUSDT", 0.01f},   {"SOL", 0.001f},       {"SOLUSDT", 0.001f},
      {"DOT", 0.001f},      {"DOTUSDT", 0.001f},    {"AVAX", 0.001f},     {"AVAXUSDT", 0.001f},  {"LINK", 0.001f},
      {"LINKUSDT", 0.001f}, {"XRP", 0.0001f},       {"XRPUSDT", 0.0001f}, {"ADA", 0.0001f},      {"ADAUSDT", 0.0001f},
      {"MATIC", 0.0001f},   {"MATICUSDT", 0.0001f}, {"DOGE", 0.00001f},   {"DOGEUSDT", 0.00001f}};
  for (const Step& s : kSteps)
    if (key == s.key) return s.step;
  return std::nullopt;
}

float default_tick_size(std::string_view symbol) { return builtin_tick_size(symbol).value_or(0.01f); }

}  // namespace korvane::market

#undef KORVANE_BOOK_AVX2
