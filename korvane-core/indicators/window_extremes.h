// Highest high / lowest low of a window; NaN elements never win, so an all-NaN window
// keeps the start values (lowest / highest finite float).
#pragma once

#include <cstddef>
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

// Element i (from p - 1 on) is the extreme of v[i-p+1..i], the same value the rescans above
// give, in O(n) with a monotonic queue. Elements before p - 1 are NaN; p must be 1..n.
template <bool Max>
std::vector<float> rolling_extreme(std::span<const float> v, std::size_t p) {
  constexpr float start = Max ? std::numeric_limits<float>::lowest() : std::numeric_limits<float>::max();
  const std::size_t n = v.size();
  std::vector<float> out(n, std::numeric_limits<float>::quiet_NaN());
  // The queue never holds more than p indices: a small power-of-two ring, not an n-sized array.
  std::size_t cap = 1;
  while (cap < p) cap <<= 1;
  const std::size_t mask = cap - 1;
  std::vector<std::size_t> q(cap);
  std::size_t head = 0, tail = 0;  // running counters; slots are counter & mask
  for (std::size_t i = 0; i < n; ++i) {
    while (head < tail && q[head & mask] + p <= i) ++head;  // drop indices that left the window
    const float x = v[i];
    // Only a value the rescan could pick enters (NaN and values not beyond the start stay out).
    if (Max ? x > start : x < start) {
      while (tail > head && (Max ? v[q[(tail - 1) & mask]] <= x : v[q[(tail - 1) & mask]] >= x)) --tail;
      q[tail++ & mask] = i;
    }
    if (i + 1 >= p) out[i] = head < tail ? v[q[head & mask]] : start;
  }
  return out;
}

inline std::vector<float> rolling_highest(std::span<const float> v, std::size_t p) {
  return rolling_extreme<true>(v, p);
}
inline std::vector<float> rolling_lowest(std::span<const float> v, std::size_t p) {
  return rolling_extreme<false>(v, p);
}

inline float typical_price(float high, float low, float close) { return (high + low + close) / 3.0f; }

}  // namespace korvane::indicators::detail
