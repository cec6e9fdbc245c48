#pragma once
// Eight bytes at a time over JSON text: long runs of plain string characters and of
// indentation are stepped over without a branch per byte.
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Index of the first of the sixteen bytes at p that is a quote, a backslash or a control
// character (or, with `ascii`, 0x80 or above); 16 when there is none.
inline unsigned first_special16(const char* p, bool ascii) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_set1_epi8(0x1F);
  // Unsigned x <= 0x1F: the maximum with 0x1F is 0x1F itself.
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
                   _mm_cmpeq_epi8(_mm_max_epu8(x, low), low));
  unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
  if (ascii) mask |= static_cast<unsigned>(_mm_movemask_epi8(x));
  return static_cast<unsigned>(std::countr_zero(mask | 0x10000u));
#else
  for (unsigned k = 0; k < 16; ++k) {
    const auto c = static_cast<unsigned char>(p[k]);
    if (c == '"' || c == '\\' || c < 0x20 || (ascii && c >= 0x80)) return k;
  }
  return 16;
#endif
}

// How many of the sixteen bytes at p are spaces before the first other one (16: all).
inline unsigned leading_spaces16(const char* p) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
  return static_cast<unsigned>(std::countr_zero(other | 0x10000u));
#else
  const unsigned k = leading_spaces8(p);
  return k != 8 ? k : 8 + leading_spaces8(p + 8);
#endif
}

// One bit per byte of the sixteen at p that equals c, the first byte in the lowest bit.
inline unsigned matches16(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))));
#else
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) mask |= static_cast<unsigned>(p[k] == c) << k;
  return mask;
#endif
}

// True when the eight bytes are all ASCII digits.
inline bool digits8(uint64_t x) { return (((x + 0x4646464646464646ull) | (x - 0x3030303030303030ull)) & kHighs) == 0; }

// The value of eight ASCII digits, the first at the lowest address (digits8 holds).
inline uint32_t value8(uint64_t x) {
  if constexpr (std::endian::native != std::endian::little) x = std::byteswap(x);
  x -= 0x3030303030303030ull;
  x = x * 10 + (x >> 8);
  x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<uint32_t>(x);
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
