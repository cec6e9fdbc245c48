/*
 * Turns loosely typed JSON figures into an optional double or an optional text. The raw decoder
 * treats whatever it cannot read as absent, whereas the two wire decoders keep strings as they
 * are, format numbers, and return an error for other kinds. Strings reach the number parser
 * through a strict grammar check first.
 */
#include "korvane-core/kit/vendor_number.h"

#include <cmath>
#include <limits>

#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::kit {
namespace {
constexpr std::string_view kWireMismatch = "data did not match any variant of untagged enum Wire";
}  // namespace

// Scans the text to check its form, then hands all of it, sign included, to
// `parse_decimal_double`.
std::optional<double> parse_vendor_decimal(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  const std::string_view rest = s.substr(i);
  if (ascii_iequals(rest, "inf") || ascii_iequals(rest, "infinity"))
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (ascii_iequals(rest, "nan"))
    return neg ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  // Counted on both sides of the point, so "5." and ".5" pass while "." does not.
  size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.' && !point)
      point = true;
    else
      break;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++exp_digits;
    }
    // "1e" and "1e+" are refused, not read as 1.
    if (exp_digits == 0) return std::nullopt;
  }
  // Anything left over fails the whole text, such as the space in "1.5 " or the second point in
  // "1.2.3".
  if (i != s.size()) return std::nullopt;
  return parse_decimal_double(s);
}

std::optional<double> decode_raw_number(const JsonValue& v) {
  if (v.is_string()) return parse_vendor_decimal(v.as_string());
  if (v.is_number()) {
    // Absent, so an oversized literal does not reach the caller as a figure.
    if (v.out_of_range()) return std::nullopt;
    return v.as_f64();
  }
  return std::nullopt;
}

std::expected<std::optional<std::string>, JsonError> decode_wire_number(const JsonValue& v, JsonSource src) {
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string()) return std::optional<std::string>{v.as_string()};
  // No range check on the quarter: 4 gives "Q4" and -1 gives "Q-1", while the string "4" stays
  // "4".
  if (v.kind() == JsonKind::Int) return std::optional<std::string>{"Q" + std::to_string(v.as_i64())};
  // Unsigned values count as integers up to 9223372036854775807; larger ones fall through to the
  // error.
  if (v.kind() == JsonKind::UInt && v.as_u64() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::optional<std::string>{"Q" + std::to_string(v.as_u64())};
  return std::unexpected(custom_error(v, src, std::string(kWireMismatch)));
}

std::expected<std::optional<std::string>, JsonError> decode_wire_integer(const JsonValue& v, JsonSource src) {
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string()) return std::optional<std::string>{v.as_string()};
  // Integers are formatted before the double branch, which could not hold them all exactly:
  // 9007199254740993 would turn into 9007199254740992.
  if (v.kind() == JsonKind::Int) return std::optional<std::string>{std::to_string(v.as_i64())};
  if (v.kind() == JsonKind::UInt && v.as_u64() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::optional<std::string>{std::to_string(v.as_u64())};
  // Fractions arrive here, and so do unsigned values above the signed range, which the cast below
  // saturates.
  if (v.is_number() && !v.out_of_range()) {
    const double x = v.as_f64();
    // 2.0 gives "2", without a point; 1.5 goes on to the plain format.
    if (x == std::trunc(x)) return std::optional<std::string>{std::to_string(saturating_cast<int64_t>(x))};
    return std::optional<std::string>{format_f64_plain(x)};
  }
  return std::unexpected(custom_error(v, src, std::string(kWireMismatch)));
}

}  // namespace korvane::kit
