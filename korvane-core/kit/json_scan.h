#pragma once
// Eight bytes at a time over JSON text: long runs of plain string characters and of
// indentation are stepped over without a branch per byte.
#include <bit>
#include <cstdint>
#include <cstring>

namespace korvane::kit::json_scan {

inline uint64_t load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;

// Non-zero when some byte is zero.
inline uint64_t zero_byte(uint64_t x) { return (x - kOnes) & ~x & kHighs; }

// True when none of the eight bytes is a quote, a backslash or a control character (and,
// with `ascii`, none is 0x80 or above).
inline bool plain8(const char* p, bool ascii) {
  const uint64_t x = load8(p);
  uint64_t hit = ((x - kOnes * 0x20) & ~x & kHighs) | zero_byte(x ^ (kOnes * '"')) | zero_byte(x ^ (kOnes * '\\'));
  if (ascii) hit |= x & kHighs;
  return hit == 0;
}

// How many of the eight bytes at p are spaces before the first other one (8: all).
inline unsigned leading_spaces8(const char* p) {
  const uint64_t x = load8(p) ^ (kOnes * ' ');
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<unsigned>(std::countr_zero(x)) / 8;
  else
    return static_cast<unsigned>(std::countl_zero(x)) / 8;
}

// A hint to load the cache line at p (never faults). g++ 12 drops __builtin_prefetch as dead
// code in the tree walks; the asm form stays.
inline void prefetch(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace korvane::kit::json_scan
