#include "korvane-core/kit/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace korvane::kit {

double parse_decimal_double(std::string_view t, bool* out_of_range) {
  if (out_of_range) *out_of_range = false;
  const char* b = t.data();
  const char* e = b + t.size();
  bool neg = false;
  if (b < e && (*b == '+' || *b == '-')) {
    neg = *b == '-';
    ++b;  // from_chars refuses '+', and a leading '-' is handled uniformly here
  }
  double v = 0.0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (out_of_range) *out_of_range = true;
    // Decide overflow or underflow from the decimal exponent of the first significant digit.
    long point = 0;     // digits before the decimal point counted from the first significant one
    bool seen = false;  // a non-zero digit met
    bool after_point = false;
    long lead_frac_zeros = 0;
    const char* p = b;
    for (; p < e && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        after_point = true;
        continue;
      }
      if (!seen) {
        if (*p == '0') {
          if (after_point) ++lead_frac_zeros;
          continue;
        }
        seen = true;
      }
      if (!after_point) ++point;
    }
    long exp = 0;
    if (p < e) {
      ++p;
      bool eneg = false;
      if (p < e && (*p == '+' || *p == '-')) {
        eneg = *p == '-';
        ++p;
      }
      for (; p < e; ++p) {
        if (exp < 100000000) exp = exp * 10 + (*p - '0');
      }
      if (eneg) exp = -exp;
    }
    const long mag = (point > 0 ? point : -lead_frac_zeros) + exp;
    v = (seen && mag > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return neg ? -v : v;
}

namespace {
// Shortest digits and the decimal exponent of the first digit (d = 0.digits * 10^kk).
struct Digits {
  char buf[32];
  int len = 0;
  int kk = 0;
};

// Shortest digits at the value's own width (a float's digits, not those of it widened).
template <class F>
Digits shortest_digits(F a) {
  Digits d;
  char tmp[64];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, a, std::chars_format::scientific);
  const char* p = tmp;
  const char* end = r.ptr;
  while (p < end && *p != 'e') {
    if (*p != '.') d.buf[d.len++] = *p;
    ++p;
  }
  // to_chars wrote "e", a sign and at least two digits.
  int exp = 0;
  if (p < end) {
    const bool neg = p[1] == '-';
    for (const char* q = p + 2; q < end; ++q) exp = exp * 10 + (*q - '0');
    if (neg) exp = -exp;
  }
  d.kk = exp + 1;
  return d;
}

// Writes at p (room for kShortestMax bytes) and returns the end.
template <class F>
char* put_shortest(char* p, F v) {
  auto put = [&p](std::string_view t) {
    std::memcpy(p, t.data(), t.size());
    p += t.size();
  };
  if (std::signbit(v)) {
    *p++ = '-';
    v = -v;
  }
  if (v == 0) {
    put("0.0");
    return p;
  }
  if constexpr (std::is_same_v<F, double>) {
    // Whole numbers below 2^53 are exact: their shortest digits are the integer's own.
    if (v < 9007199254740992.0 && v == std::floor(v)) {
      p = std::to_chars(p, p + 24, static_cast<uint64_t>(v)).ptr;
      put(".0");
      return p;
    }
  }
  const Digits d = shortest_digits(v);
  const int len = d.len;
  const int kk = d.kk;
  if (kk >= len && kk <= 16) {
    put({d.buf, static_cast<size_t>(len)});
    std::memset(p, '0', static_cast<size_t>(kk - len));
    p += kk - len;
    put(".0");
  } else if (kk > 0 && kk <= 16) {
    put({d.buf, static_cast<size_t>(kk)});
    *p++ = '.';
    put({d.buf + kk, static_cast<size_t>(len - kk)});
  } else if (kk > -5 && kk <= 0) {
    put("0.");
    std::memset(p, '0', static_cast<size_t>(-kk));
    p += -kk;
    put({d.buf, static_cast<size_t>(len)});
  } else {
    *p++ = d.buf[0];
    if (len > 1) {
      *p++ = '.';
      put({d.buf + 1, static_cast<size_t>(len - 1)});
    }
    *p++ = 'e';
    p = std::to_chars(p, p + 8, kk - 1).ptr;
  }
  return p;
}

template <class F>
void append_shortest(std::string& out, F v) {
  char b[kShortestMax];
  out.append(b, put_shortest(b, v));
}

template <class F>
std::string format_plain(F v) {
  std::string out;
  if (std::signbit(v) && v != 0) {
    out.push_back('-');
    v = -v;
  }
  if (v == 0) return "0";
  const Digits d = shortest_digits(v);
  const int len = d.len;
  const int kk = d.kk;
  if (kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out.append(d.buf, static_cast<size_t>(len));
  } else if (kk >= len) {
    out.append(d.buf, static_cast<size_t>(len));
    out.append(static_cast<size_t>(kk - len), '0');
  } else {
    out.append(d.buf, static_cast<size_t>(kk));
    out.push_back('.');
    out.append(d.buf + kk, static_cast<size_t>(len - kk));
  }
  return out;
}

}  // namespace

void append_f64_shortest(std::string& out, double d) { append_shortest(out, d); }
char* write_f64_shortest(char* p, double d) { return put_shortest(p, d); }
void append_f32_shortest(std::string& out, float f) { append_shortest(out, f); }
std::string format_f64_plain(double d) { return format_plain(d); }
std::string format_f32_plain(float f) { return format_plain(f); }

}  // namespace korvane::kit
