#include "korvane-core/market/order_book.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/symbols.h"

namespace korvane::market {

std::size_t OrderBookSide::lower_bound(double price) const {
  auto it =
      std::lower_bound(prices_.begin(), prices_.end(), price, [this](double a, double b) { return before(a, b); });
  return static_cast<std::size_t>(it - prices_.begin());
}

std::optional<double> OrderBookSide::find(double price) const {
  std::size_t i = lower_bound(price);
  if (i < prices_.size() && !before(price, prices_[i])) return sizes_[i];
  return std::nullopt;
}

double OrderBookSide::sum_in(double lo, double hi) const {
  // Walk [lo, hi) in ascending price order, whichever way the side is stored.
  PriceLess less;
  double sum = 0;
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
  std::size_t i = lower_bound(price);
  if (i >= prices_.size() || before(price, prices_[i])) return std::nullopt;
  double old = sizes_[i];
  prices_.erase(prices_.begin() + static_cast<std::ptrdiff_t>(i));
  sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(i));
  return old;
}

std::optional<double> OrderBookSide::upsert(double price, double size) {
  std::size_t i = lower_bound(price);
  if (i < prices_.size() && !before(price, prices_[i])) {
    double old = sizes_[i];
    sizes_[i] = size;
    return old;
  }
  prices_.insert(prices_.begin() + static_cast<std::ptrdiff_t>(i), price);
  sizes_.insert(sizes_.begin() + static_cast<std::ptrdiff_t>(i), size);
  return std::nullopt;
}

void OrderBookSide::assign_sorted_best_first(std::span<const BookLevel> levels) {
  prices_.resize(levels.size());
  sizes_.resize(levels.size());
  const std::size_t n = levels.size();
  for (std::size_t k = 0; k < n; ++k) {
    prices_[n - 1 - k] = levels[k].price;
    sizes_[n - 1 - k] = levels[k].size;
  }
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

// Best-first, de-duplicated (the later input wins), sizes > 0 only.
std::vector<BookLevel> clean_levels(std::span<const BookLevel> in, bool bids) {
  std::vector<BookLevel> v;
  v.reserve(in.size());
  for (const auto& l : in)
    if (l.size > 0) v.push_back(l);
  PriceLess less;
  auto better = [&](const BookLevel& a, const BookLevel& b) {
    return bids ? less(b.price, a.price) : less(a.price, b.price);
  };
  std::stable_sort(v.begin(), v.end(), better);
  std::vector<BookLevel> out;
  out.reserve(v.size());
  for (const auto& l : v) {
    if (!out.empty() && !better(out.back(), l))
      out.back() = l;
    else
      out.push_back(l);
  }
  return out;
}

double sum_sizes(const OrderBookSide& s) {
  double t = 0;
  for (std::size_t k = s.size(); k-- > 0;) t += s.level(k).size;
  return t;
}

}  // namespace

void order_book_replace(OrderBook& book, std::span<const BookLevel> bid_levels, std::span<const BookLevel> ask_levels,
                        std::uint64_t last_update_id) {
  book.bids.assign_sorted_best_first(clean_levels(bid_levels, true));
  book.asks.assign_sorted_best_first(clean_levels(ask_levels, false));
  book.bid_total = sum_sizes(book.bids);
  book.ask_total = sum_sizes(book.asks);
  book.last_update_id = last_update_id;
}

namespace {

void fill_top(BookView& v, const OrderBook& book) {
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
  auto cum = [&](const std::vector<BookLevel>& levels, std::vector<double>& out) {
    out.reserve(levels.size());
    double run = 0;
    for (const auto& l : levels) {
      run += l.size;
      out.push_back(run);
      if (l.size > v.max_size) v.max_size = l.size;
    }
  };
  cum(v.bids, v.bid_cumulative);
  cum(v.asks, v.ask_cumulative);
}

}  // namespace

BookView order_book_top_levels(const OrderBook& book, std::size_t n) {
  BookView v;
  fill_top(v, book);
  auto take = [n](const OrderBookSide& s, std::vector<BookLevel>& out) {
    std::size_t m = std::min(n, s.size());
    out.reserve(m);
    for (std::size_t k = 0; k < m; ++k) out.push_back(s.level(k));
  };
  take(book.bids, v.bids);
  take(book.asks, v.asks);
  finish_lists(v);
  return v;
}

namespace {

// Bids round down and asks up, so a group's price is never better than a level inside it (an
// order at a grouped ask never crosses to the bid side); a price a hair off a grid line
// (0.3 / 0.1) stays on it.
double book_group_price(double price, double step, bool up) {
  const double k = price / step;
  const double r = std::round(k);
  if (std::abs(k - r) <= 1e-9 * std::max(1.0, std::abs(k))) return r * step;
  return (up ? std::ceil(k) : std::floor(k)) * step;
}

}  // namespace

BookView order_book_grouped_levels(const OrderBook& book, double step, std::size_t n) {
  if (!(step > 0)) return order_book_top_levels(book, n);
  BookView v;
  fill_top(v, book);
  auto group = [&](const OrderBookSide& s, std::vector<BookLevel>& out, bool up) {
    PriceLess less;
    for (std::size_t k = 0; k < s.size(); ++k) {
      BookLevel l = s.level(k);
      double key = book_group_price(l.price, step, up);
      bool same = !out.empty() && !less(out.back().price, key) && !less(key, out.back().price);
      if (same) {
        out.back().size += l.size;
      } else {
        if (out.size() == n) break;
        out.push_back({key, l.size});
      }
    }
  };
  group(book.bids, v.bids, false);
  group(book.asks, v.asks, true);
  finish_lists(v);
  return v;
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

float default_tick_size(std::string_view symbol) {
  std::string key;
  if (auto b = parse_binance_symbol(symbol))
    key = b->pair;
  else
    key = kit::to_upper(symbol);
  for (std::string_view k : {"SOL", "DOT", "AVAX", "LINK", "SOLUSDT", "DOTUSDT", "AVAXUSDT", "LINKUSDT"})
    if (key == k) return 0.001f;
  for (std::string_view k : {"XRP", "ADA", "MATIC", "XRPUSDT", "ADAUSDT", "MATICUSDT"})
    if (key == k) return 0.0001f;
  if (key == "DOGE" || key == "DOGEUSDT") return 0.00001f;
  return 0.01f;
}

}  // namespace korvane::market
