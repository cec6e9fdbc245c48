// Highest high / lowest low of a window; NaN elements never win, so an all-NaN window
// keeps the start values (lowest / highest finite float).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace korvane::indicators::detail {

inline float highest(const float* v, std::size_t len) {
  float best = std::numeric_limits<float>::lowest();
  for (std::size_t j = 0; j < len; ++j)
    if (v[j] > best) best = v[j];
  return best;
}

inline float lowest(const float* v, std::size_t len) {
  float best = std::numeric_limits<float>::max();
  for (std::size_t j = 0; j < len; ++j)
    if (v[j] < best) best = v[j];
  return best;
}

// Element i (from p - 1 on) is the extreme of v[i-p+1..i], bit for bit what the rescans
// above give, in O(n). The series is cut into blocks of p: a window is the tail of one block
// (a suffix fold) followed by the head of the next (a prefix fold). The folds keep the
// older value on a tie, like the rescan, so even +0 / -0 come out the same; the selects
// compile to branch-free max/min. Elements before p - 1 are NaN, and all are when p is 0 or
// beyond the series.
// `start` is what an empty or all-NaN window gives (the script built-ins fold from infinities).
template <bool Max, class T>
std::vector<T> rolling_extreme(std::span<const T> v, std::size_t p, T start) {
  // `cand` replaces `best` only when strictly beyond it; NaN never does.
  const auto pick = [](T best, T cand) { return (Max ? cand > best : cand < best) ? cand : best; };
  const std::size_t n = v.size();
  std::vector<T> out(n, std::numeric_limits<T>::quiet_NaN());
  if (p == 0 || p > n) return out;
  std::vector<T> tail(p);  // tail[k]: fold of the previous block from its element k to its end
  for (std::size_t b = 0; b < n; b += p) {
    if (b >= p) {
      T s = start;
      for (std::size_t k = p; k-- > 0;) {
        s = pick(pick(start, v[b - p + k]), s);  // the older value first, so it wins a tie
        tail[k] = s;
      }
    }
    const std::size_t e = b + p < n ? b + p : n;
    T head = start;
    for (std::size_t i = b; i < e; ++i) {
      head = pick(head, v[i]);
      if (i + 1 < p) continue;
      const std::size_t a = i + 1 - p;  // first index of the window
      out[i] = a == b ? head : pick(tail[a + p - b], head);
    }
  }
  return out;
}

// For each window of w bars ending at bar i (i from w - 1 on), calls f(i, j) with j the bar
// of the window's extreme: ties go to the newer bar when NewerWins, else to the older; NaN
// never wins, and a NaN at bar i itself gives i, as a scan that starts from bar i does.
// O(n) by the same blocks as above.
template <bool Max, bool NewerWins, class F>
void rolling_extreme_index(std::span<const float> v, std::size_t w, F&& f) {
  const std::size_t n = v.size();
  if (w == 0 || w > n) return;
  // An integer key in the order of the floats, +0 and -0 equal; NaN below (above) them all.
  const auto key = [&](std::size_t j) -> std::int64_t {
    const float x = v[j];
    if (x != x) return Max ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    const std::int32_t b = std::bit_cast<std::int32_t>(x);
    return b < 0 ? -static_cast<std::int64_t>(b & 0x7fffffff) : b;
  };
  // Whether the newer of two candidates replaces the older.
  const auto newer_wins = [](std::int64_t older, std::int64_t newer) {
    if constexpr (Max)
      return NewerWins ? newer >= older : newer > older;
    else
      return NewerWins ? newer <= older : newer < older;
  };
  struct Best {
    std::int64_t k;
    std::size_t j;
  };
  std::vector<Best> tail(w);
  for (std::size_t b = 0; b < n; b += w) {
    if (b >= w) {
      Best s{key(b - 1), b - 1};
      tail[w - 1] = s;
      for (std::size_t k = w - 1; k-- > 0;) {
        const Best c{key(b - w + k), b - w + k};
        const bool keep = newer_wins(c.k, s.k);  // selects, not branches: the outcome is data noise
        s.k = keep ? s.k : c.k;
        s.j = keep ? s.j : c.j;
        tail[k] = s;
      }
    }
    const std::size_t e = b + w < n ? b + w : n;
    Best head{key(b), b};
    for (std::size_t i = b; i < e; ++i) {
      if (i > b) {
        const std::int64_t k = key(i);
        const bool take = newer_wins(head.k, k);
        head.k = take ? k : head.k;
        head.j = take ? i : head.j;
      }
      if (i + 1 < w) continue;
      const std::size_t a = i + 1 - w;
      std::size_t j = head.j;
      if (a != b) {
        const Best& t = tail[a + w - b];
        j = newer_wins(t.k, head.k) ? j : t.j;
      }
      f(i, v[i] != v[i] ? i : j);
    }
  }
}

inline std::vector<float> rolling_highest(std::span<const float> v, std::size_t p) {
  return rolling_extreme<true, float>(v, p, std::numeric_limits<float>::lowest());
}
inline std::vector<float> rolling_lowest(std::span<const float> v, std::size_t p) {
  return rolling_extreme<false, float>(v, p, std::numeric_limits<float>::max());
}

inline float typical_price(float high, float low, float close) { return (high + low + close) / 3.0f; }

}  // namespace korvane::indicators::detail
