#pragma once
// A forward reader for stream frames of a known shape, straight from the socket's bytes (no
// padded copy, no structural index). It takes only the plain forms: keys and texts of printable
// ASCII without escapes, numbers in the JSON grammar, the three literals. Whatever else it meets
// (an escape, a nested value where a scalar was expected, a number it cannot convert exactly as
// the general reader would), it fails, and the caller hands the frame to the general reader,
// which decides and words the errors. So everything it accepts is valid JSON that the general
// reader reads to the same values.
//
// Everything is forced inline so that a cursor declared in the caller stays in registers: a
// cursor in memory would be reloaded after every store through a char or pointer.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#define KORVANE_SCAN_INLINE [[gnu::always_inline]] inline

namespace korvane::feed::frame_scan {

struct Cursor {
  const char* p;
  const char* end;
  explicit Cursor(std::string_view text) : p(text.data()), end(text.data() + text.size()) {}
};

KORVANE_SCAN_INLINE void skip_space(Cursor& c) {
  // Every white space byte is at or below ' '; most frames have none.
  while (c.p != c.end && static_cast<unsigned char>(*c.p) <= ' ' &&
         (*c.p == ' ' || *c.p == '\n' || *c.p == '\r' || *c.p == '\t'))
    ++c.p;
}

// The next token is `ch`.
KORVANE_SCAN_INLINE bool eat(Cursor& c, char ch) {
  if (c.p != c.end && *c.p == ch) {
    ++c.p;
    return true;
  }
  skip_space(c);
  if (c.p == c.end || *c.p != ch) return false;
  ++c.p;
  return true;
}

// Only white space is left.
KORVANE_SCAN_INLINE bool at_end(Cursor& c) {
  skip_space(c);
  return c.p == c.end;
}

KORVANE_SCAN_INLINE std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;
inline constexpr std::uint64_t kPow10u[] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

// The high bit of each zero byte of x.
KORVANE_SCAN_INLINE std::uint64_t zero_bytes(std::uint64_t x) { return (x - kOnes) & ~x & kHighs; }

// The high bit of each byte of x that ends a plain text: a quote, a backslash, a control
// character or a byte of 0x80 and above. Only the lowest flagged byte is exact (a borrow may flag
// bytes above it), which is the one wanted.
KORVANE_SCAN_INLINE std::uint64_t text_stops(std::uint64_t x) {
  return ((x - kOnes * 0x20) & ~x & kHighs) | zero_bytes(x ^ (kOnes * '"')) | zero_bytes(x ^ (kOnes * '\\')) |
         (x & kHighs);
}

// A string of printable ASCII without escapes; `out` is its content.
KORVANE_SCAN_INLINE bool text(Cursor& c, std::string_view& out) {
  if (!eat(c, '"')) return false;
  const char* const start = c.p;
  const char* p = start;
  while (c.end - p >= 8) {
    const std::uint64_t stops = text_stops(load8(p));
    if (stops == 0) {
      p += 8;
      continue;
    }
    p += __builtin_ctzll(stops) / 8;
    if (*p != '"') return false;
    out = std::string_view(start, static_cast<std::size_t>(p - start));
    c.p = p + 1;
    return true;
  }
  for (; p != c.end; ++p) {
    const auto ch = static_cast<unsigned char>(*p);
    if (ch == '"') {
      out = std::string_view(start, static_cast<std::size_t>(p - start));
      c.p = p + 1;
      return true;
    }
    if (ch == '\\' || ch < 0x20 || ch >= 0x80) return false;
  }
  return false;
}

// Equal to a literal; the length is known when compiled, so no library call is made.
template <std::size_t N>
KORVANE_SCAN_INLINE bool same(std::string_view s, const char (&lit)[N]) {
  return s.size() == N - 1 && std::memcmp(s.data(), lit, N - 1) == 0;
}

// The next bytes are exactly `lit`, with no white space before them; for runs of a frame whose
// spelling is known ("," key ":"), compared as a few loads of known width.
// (memcmp of an odd width is a library call.)
template <std::size_t W>
KORVANE_SCAN_INLINE bool same_bytes(const char* a, const char* b) {
  if constexpr (W >= 8) {
    return load8(a) == load8(b) && same_bytes<W - 8>(a + 8, b + 8);
  } else if constexpr (W >= 4) {
    std::uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x == y && same_bytes<W - 4>(a + 4, b + 4);
  } else if constexpr (W >= 2) {
    std::uint16_t x, y;
    std::memcpy(&x, a, 2);
    std::memcpy(&y, b, 2);
    return x == y && same_bytes<W - 2>(a + 2, b + 2);
  } else if constexpr (W == 1) {
    return *a == *b;
  } else {
    return true;
  }
}

template <std::size_t N>
KORVANE_SCAN_INLINE bool exact(Cursor& c, const char (&lit)[N]) {
  if (static_cast<std::size_t>(c.end - c.p) < N - 1 || !same_bytes<N - 1>(c.p, lit)) return false;
  c.p += N - 1;
  return true;
}

// The next text is exactly `want` (compared as written: a key with an escape is not taken).
template <std::size_t N>
KORVANE_SCAN_INLINE bool text_is(Cursor& c, const char (&want)[N]) {
  std::string_view s;
  return text(c, s) && same(s, want);
}

// A key and its colon. One-letter keys, most of a frame's, are read as four bytes.
KORVANE_SCAN_INLINE bool key(Cursor& c, std::string_view& out) {
  if (c.end - c.p >= 4 && c.p[0] == '"' && c.p[2] == '"' && c.p[3] == ':') {
    const auto ch = static_cast<unsigned char>(c.p[1]);
    if (ch >= 0x20 && ch < 0x80 && ch != '"' && ch != '\\') {
      out = std::string_view(c.p + 1, 1);
      c.p += 4;
      return true;
    }
  }
  return text(c, out) && eat(c, ':');
}

KORVANE_SCAN_INLINE bool literal(Cursor& c, std::string_view word) {
  skip_space(c);
  if (static_cast<std::size_t>(c.end - c.p) < word.size() || std::memcmp(c.p, word.data(), word.size()) != 0)
    return false;
  c.p += word.size();
  return true;
}

KORVANE_SCAN_INLINE bool boolean(Cursor& c, bool& out) {
  skip_space(c);
  if (c.p == c.end) return false;
  if (*c.p == 't') return out = true, literal(c, "true");
  if (*c.p == 'f') return out = false, literal(c, "false");
  return false;
}

KORVANE_SCAN_INLINE bool null_next(Cursor& c) {
  skip_space(c);
  return c.p != c.end && *c.p == 'n';
}

// Eight digit bytes (leading ones may be zero bytes) as their value.
KORVANE_SCAN_INLINE std::uint64_t eight_digit_value(std::uint64_t x) {
  x = (x & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
  x = (x & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
  return static_cast<std::uint32_t>((x & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// Gathers a run of digits into m, eight bytes at a time where eight are left (wrapping past 19
// digits: `count` tells).
KORVANE_SCAN_INLINE const char* digit_run(const char* p, const char* end, std::uint64_t& m, int& count) {
  while (end - p >= 8) {
    const std::uint64_t x = load8(p);
    const std::uint64_t t = x ^ (kOnes * '0');  // a digit byte becomes 0..9
    const std::uint64_t other = (((t & ~kHighs) + kOnes * 0x76) | t) & kHighs;
    if (other == 0) {
      m = m * 100000000u + eight_digit_value(x);
      count += 8;
      p += 8;
      continue;
    }
    const int n = __builtin_ctzll(other) / 8;
    if (n > 0) {
      // The n digits moved to the top bytes; the bytes below them become zeros.
      m = m * kPow10u[n] + eight_digit_value(x << (64 - 8 * n));
      count += n;
      p += n;
    }
    return p;
  }
  while (p != end && static_cast<unsigned>(*p - '0') < 10) {
    m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    ++count;
    ++p;
  }
  return p;
}

// A number token of the JSON grammar. Up to 19 digits are gathered exactly into `digits`
// (integer and fraction digits together, `fraction` of them after the point); beyond that
// `overflow` is set and `digits` means nothing.
struct Number {
  std::string_view token;
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = 0;
  bool negative = false;
  bool exponent = false;
  bool overflow = false;
};

KORVANE_SCAN_INLINE bool number(Cursor& c, Number& n) {
  skip_space(c);
  const char* p = c.p;
  const char* const end = c.end;
  const char* const start = p;
  std::uint64_t m = 0;
  int count = 0, fraction = 0;
  bool negative = false, exponent = false;
  if (p != end && *p == '-') {
    negative = true;
    ++p;
  }
  if (p == end || static_cast<unsigned>(*p - '0') >= 10) return false;
  if (*p == '0') {
    ++p;
    count = 1;
  } else {
    p = digit_run(p, end, m, count);
  }
  if (p != end && *p == '.') {
    ++p;
    const int before = count;
    p = digit_run(p, end, m, count);
    fraction = count - before;
    if (fraction == 0) return false;
  }
  if (p != end && (*p | 0x20) == 'e') {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || static_cast<unsigned>(*p - '0') >= 10) return false;
    while (p != end && static_cast<unsigned>(*p - '0') < 10) ++p;
    exponent = true;
  }
  n.token = std::string_view(start, static_cast<std::size_t>(p - start));
  n.digits = m;
  n.count = count;
  n.fraction = fraction;
  n.negative = negative;
  n.exponent = exponent;
  n.overflow = count > 19;
  c.p = p;
  return true;
}

// Integers only; "-0" and numbers near the type's limits are left to the general reader.
KORVANE_SCAN_INLINE bool to_u64(const Number& n, std::uint64_t& out) {
  if (n.negative || n.fraction || n.exponent || n.overflow) return false;
  out = n.digits;
  return true;
}
KORVANE_SCAN_INLINE bool to_i64(const Number& n, std::int64_t& out) {
  if (n.fraction || n.exponent || n.count > 18 || (n.negative && n.digits == 0)) return false;
  const auto v = static_cast<std::int64_t>(n.digits);
  out = n.negative ? -v : v;
  return true;
}

inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Trailing zeros of the fraction change nothing: "40000.01000000" is 4000001 / 10^2.
KORVANE_SCAN_INLINE void drop_trailing_zeros(std::uint64_t& m, int& k) {
  while (k > 0 && m % 10 == 0) {
    m /= 10;
    --k;
  }
}

// The nearest double to a number written as an integer (converted as a 64-bit integer is, the
// way the general reader keeps it) or as a decimal fraction (correctly rounded: one exact
// division when both sides are exact doubles, the library otherwise).
KORVANE_SCAN_INLINE bool to_f64(const Number& n, double& out) {
  if (n.exponent || n.overflow) return false;
  if (n.fraction == 0) {
    std::int64_t v = 0;
    if (!to_i64(n, v)) return false;
    out = static_cast<double>(v);
    return true;
  }
  std::uint64_t m = n.digits;
  int k = n.fraction;
  if (m > (std::uint64_t{1} << 53)) drop_trailing_zeros(m, k);
  if (m <= (std::uint64_t{1} << 53)) {
    const double v = static_cast<double>(m) / kPow10[k];
    out = n.negative ? -v : v;
    return true;
  }
  auto [ptr, ec] = std::from_chars(n.token.data(), n.token.data() + n.token.size(), out);
  return ec == std::errc() && ptr == n.token.data() + n.token.size();
}

// A decimal text "-?digits(.digits)?" exactly as std::from_chars reads it, where one exact
// division gives the correctly rounded value; false for every other text (the caller's
// general conversion takes it).
// The sign and integer digits of a decimal text into `m` and `count`; the cursor past them.
KORVANE_SCAN_INLINE const char* decimal_head(const char* p, const char* end, bool& negative, std::uint64_t& m,
                                             int& count) {
  negative = p != end && *p == '-';
  if (negative) ++p;
  m = 0;
  count = 0;
  return digit_run(p, end, m, count);
}

// m / 10^k with its sign, one exact division (the caller has checked both fit).
template <class F>
KORVANE_SCAN_INLINE void decimal_quotient(std::uint64_t m, int k, bool negative, F& out) {
  F v;
  if constexpr (sizeof(F) == sizeof(float))
    v = static_cast<float>(m) / kPow10f[k];
  else
    v = static_cast<double>(m) / kPow10[k];
  out = negative ? -v : v;
}

template <class F>
KORVANE_SCAN_INLINE bool decimal_text(std::string_view s, F& out) {
  const char* end = s.data() + s.size();
  bool negative = false;
  std::uint64_t m = 0;
  int count = 0, k = 0;
  const char* p = decimal_head(s.data(), end, negative, m, count);
  if (count == 0) return false;
  if (p != end && *p == '.') {
    ++p;
    if (p == end) return false;
    // Trailing zeros of the fraction change nothing: "40000.01000000" is 4000001 / 10^2.
    while (end != p && end[-1] == '0') --end;
    p = digit_run(p, end, m, k);
    count += k;
  }
  if (p != end || count > 19) return false;
  constexpr std::uint64_t kExact = std::uint64_t{1} << (sizeof(F) == sizeof(float) ? 24 : 53);
  constexpr int kMaxPow = sizeof(F) == sizeof(float) ? 10 : 22;
  if (m > kExact || k > kMaxPow) return false;
  decimal_quotient(m, k, negative, out);
  return true;
}

// A text holding a decimal "-?digits(.digits)?" read in the same pass, to what decimal_text
// gives; false, with the cursor where it was, for any other text.
template <class F>
KORVANE_SCAN_INLINE bool decimal_in_text(Cursor& c, F& out) {
  skip_space(c);
  const char* p = c.p;
  const char* const end = c.end;
  if (p == end || *p != '"') return false;
  bool negative = false;
  std::uint64_t m = 0;
  int count = 0, k = 0;
  p = decimal_head(p + 1, end, negative, m, count);
  if (count == 0) return false;
  if (p != end && *p == '.') {
    ++p;
    p = digit_run(p, end, m, k);
    if (k == 0) return false;
    count += k;
  }
  if (p == end || *p != '"' || count > 19) return false;
  constexpr std::uint64_t kExact = std::uint64_t{1} << (sizeof(F) == sizeof(float) ? 24 : 53);
  constexpr int kMaxPow = sizeof(F) == sizeof(float) ? 10 : 22;
  if (m > kExact || k > kMaxPow) {
    // Trailing zeros of the fraction change nothing: "40000.01000000" is 4000001 / 10^2.
    // Each zero dropped by the exact reciprocal of ten (a division instruction costs more than
    // the few multiplies; the compiler keeps one on this rarely taken path).
    int z = 0;
    while (z < k && p[-1 - z] == '0') ++z;
    k -= z;
    for (; z > 0; --z)
      m = static_cast<std::uint64_t>((static_cast<unsigned __int128>(m) * 0xCCCCCCCCCCCCCCCDull) >> 67);
    if (m > kExact || k > kMaxPow) return false;
  }
  decimal_quotient(m, k, negative, out);
  c.p = p + 1;
  return true;
}

// Any scalar (a member the reader does not keep); objects and arrays are not taken. With
// `plain_numbers`, only numbers that no reader can find out of range (up to 18 digits, no
// exponent): a reader that parses the whole document refuses 1e400 even in a member it ignores.
KORVANE_SCAN_INLINE bool skip_scalar(Cursor& c, bool plain_numbers = false) {
  skip_space(c);
  if (c.p == c.end) return false;
  switch (*c.p) {
    case '"': {
      std::string_view s;
      return text(c, s);
    }
    case 't':
      return literal(c, "true");
    case 'f':
      return literal(c, "false");
    case 'n':
      return literal(c, "null");
    default: {
      Number n;
      return number(c, n) && !(plain_numbers && (n.exponent || n.count > 18));
    }
  }
}

}  // namespace korvane::feed::frame_scan

#undef KORVANE_SCAN_INLINE
