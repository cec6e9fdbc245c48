#pragma once
// Eight bytes at a time over JSON text: long runs of plain string characters and of
// indentation are stepped over without a branch per byte.
#include <bit>
#include <cstddef>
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

// One bit per byte of the sixteen at p for which `is` holds, the first byte in the lowest bit:
// the portable forms of the masks below.
template <class Is>
unsigned bytes16_where(const char* p, Is is) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) mask |= static_cast<unsigned>(is(static_cast<unsigned char>(p[k]))) << k;
  return mask;
}

// The sixteen bytes at p, one bit per byte (the first in the lowest bit): `quotes` marks the
// quotes, `other` the backslashes, control characters and bytes 0x80 and above. Where a plain
// string ends follows from `quotes` alone, so the bytes before it are checked beside that.
struct StringMasks16 {
  unsigned quotes;
  unsigned other;
};

// The form for processors without SSE2, kept callable so tests check it everywhere.
inline StringMasks16 string_masks16_portable(const char* p) {
  return {bytes16_where(p, [](unsigned char c) { return c == '"'; }),
          bytes16_where(p, [](unsigned char c) { return c == '\\' || c < 0x20 || c >= 0x80; })};
}

[[gnu::always_inline]] inline StringMasks16 string_masks16(const char* p) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_set1_epi8(0x1F);
  const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(_mm_max_epu8(x, low), low));
  return {static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')))),
          static_cast<unsigned>(_mm_movemask_epi8(other) | _mm_movemask_epi8(x))};
#else
  return string_masks16_portable(p);
#endif
}

// White space in the sixteen bytes at p, one bit per byte, the first in the lowest bit:
// `other` marks the bytes that are no space, tab, CR or LF; `newlines` the LFs.
struct Blanks16 {
  unsigned other;
  unsigned newlines;
};

// The form for processors without SSE2, kept callable so tests check it everywhere.
inline Blanks16 blanks16_portable(const char* p) {
  return {bytes16_where(p, [](unsigned char b) { return b != ' ' && b != '\n' && b != '\t' && b != '\r'; }),
          bytes16_where(p, [](unsigned char b) { return b == '\n'; })};
}

inline Blanks16 blanks16(const char* p) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i nl = _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'));
  const __m128i blank =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), nl),
                   _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))));
  return {~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu, static_cast<unsigned>(_mm_movemask_epi8(nl))};
#else
  return blanks16_portable(p);
#endif
}

// One bit per byte of the sixteen at p that equals c, the first byte in the lowest bit.
inline unsigned matches16(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))));
#else
  return bytes16_where(p, [c](unsigned char b) { return b == static_cast<unsigned char>(c); });
#endif
}

// One bit per byte of the 32 at p that is a space, the first byte in the lowest bit.
[[gnu::always_inline]] inline uint32_t spaces32(const char* p) {
  return matches16(p, ' ') | matches16(p + 16, ' ') << 16;
}

// How many of the 32 bytes at p are spaces before the first other one (32 when all are): the
// indentation of a line of pretty text.
[[gnu::always_inline]] inline unsigned leading_spaces32(const char* p) {
  return static_cast<unsigned>(std::countr_one(spaces32(p)));
}

// A place in the text with the line it is on, as error positions need them.
struct TextCursor {
  size_t i;
  uint32_t line;
  size_t line_start;  // just past the last line break before i
};

// Moves c past the white space (space, tab, CR, LF) at c.i, counting its line breaks. Sixteen
// bytes a step: the run ends at the first other byte, and the breaks before it are counted
// together, with no branch per line.
inline void skip_blanks(const char* p, size_t n, TextCursor& c) {
  size_t i = c.i;
  for (; i + 16 <= n; i += 16) {
    const Blanks16 m = blanks16(p + i);
    const unsigned k = static_cast<unsigned>(std::countr_zero(m.other | 0x10000u));
    unsigned before = m.newlines & ((1u << k) - 1);
    if (before != 0) {
      c.line_start = i + static_cast<size_t>(std::bit_width(before));
      // Mostly one break per run; no popcount instruction is assumed here.
      for (; before != 0; before &= before - 1) ++c.line;
    }
    if (k != 16) {
      c.i = i + k;
      return;
    }
  }
  for (; i < n; ++i) {
    if (p[i] == '\n') {
      ++c.line;
      c.line_start = i + 1;
    } else if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r') {
      break;
    }
  }
  c.i = i;
}

// True when the eight bytes are all ASCII digits.
inline bool digits8(uint64_t x) { return (((x + 0x4646464646464646ull) | (x - 0x3030303030303030ull)) & kHighs) == 0; }

// value8 with the first digit in the lowest byte, whatever the byte order.
inline uint32_t value8_low_first(uint64_t x) {
  x -= 0x3030303030303030ull;
  x = x * 10 + (x >> 8);
  x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<uint32_t>(x);
}

// The value of eight ASCII digits, the first at the lowest address (digits8 holds).
inline uint32_t value8(uint64_t x) {
  if constexpr (std::endian::native != std::endian::little) x = std::byteswap(x);
  return value8_low_first(x);
}

// The ASCII digits that open the eight bytes at p: how many (0 to 8) and, when fewer than eight,
// their value. Most numbers in a document are that short, and are read without a loop.
struct DigitRun {
  unsigned count;
  uint32_t value;
};
inline DigitRun digit_run8(const char* p) {
  uint64_t x = load8(p);
  if constexpr (std::endian::native != std::endian::little) x = std::byteswap(x);
  // A byte above '9' sets its high bit in the sum, one below '0' in the difference; nothing
  // carries or borrows out of the digits before the first such byte.
  const uint64_t other = ((x + 0x4646464646464646ull) | (x - 0x3030303030303030ull)) & kHighs;
  const unsigned count = static_cast<unsigned>(std::countr_zero(other)) / 8;
  if (count == 0 || count == 8) return {count, 0};
  // The digits moved to the end, behind zeros.
  const unsigned shift = 8 * (8 - count);
  return {count, value8_low_first(x << shift | (kOnes * '0') >> (64 - shift))};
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
